#!/usr/bin/env bash
# Builds the code that has SSE2 paths with those paths left out (MW_PORTABLE_ONLY) and runs the
# tests that pin its results: the XML scanner's suite and the graphics suite (the rasterisers, the
# frame fingerprints). The portable paths must give what the vector paths give, bit for bit.
# Expects the dependencies installed (scripts/test.sh does that); run from anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."

# Vector code is chosen through platform/port/simd.h only, so that the switch reaches all of it.
if grep -rlE '__SSE2__|[ex]mmintrin\.h|immintrin\.h' terrakit platform app tests bench | grep -vx 'platform/port/simd.h'; then
    echo "the files above pick vector code without platform/port/simd.h" >&2
    exit 1
fi

build=build/portable
cmake -S . -B "$build" -G Ninja -DMW_PORTABLE_ONLY=ON -DMW_BUILD_APP=OFF -DMW_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG"
cmake --build "$build" -j "$(nproc)" --target xml_scanner_portable_tests platform_gfx_tests
# --build-only: the tests are run by a later call (scripts/test.sh builds beside its suites).
if [ "${1:-}" = --build-only ]; then
    exit 0
fi

export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600 -L '^(xml_scanner_portable_tests|platform_gfx_tests)$'
