#!/usr/bin/env bash
# Builds Mapwright (release build) and starts it. Arguments are passed to the program; a file named
# by a relative path is found from the folder the script was started in.
set -euo pipefail

args=()
for arg in "$@"; do
  if [[ "$arg" != /* && "$arg" != resetINI && "$arg" != -* ]]; then
    arg="$PWD/$arg"
  fi
  args+=("$arg")
done

cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/ccache-env.sh

build=build/release
if [ ! -f "$build/build.ninja" ]; then
  echo "First start: building Mapwright and its engine once (about 10 minutes on 4 cores; later starts"
  echo "rebuild only what changed)."
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMW_BUILD_TESTS=OFF -DMW_BUILD_BENCH=OFF >/dev/null
fi
echo "Building Mapwright (only what changed)..."
if ! cmake --build "$build" -j "$(nproc)" --target mapwright; then
  echo "The build failed; see the lines above." >&2
  exit 1
fi
exec "$build/app/mapwright" "${args[@]}"
