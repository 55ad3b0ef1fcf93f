#!/usr/bin/env bash
# Builds Mapwright (release build) and starts it. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/ccache-env.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMW_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
exec "$build/app/mapwright" "$@"
