#!/usr/bin/env bash
# Builds every fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a bounded time, starting from its corpus in tests/fuzz/corpus/<name>.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target name ...]
#
# New inputs a run finds go to a scratch folder, not into the repository; a crash leaves its
# input as build/fuzz/artifacts/<name>-crash-* and makes the script fail. Add such an input to
# the target's corpus once the fault is mended: the ordinary build replays every corpus file.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh

seconds=${1:-60}
shift || true
jobs=${MW_FUZZ_JOBS:-3}

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMW_FUZZ=ON \
  -DMW_SANITIZE=ON -DMW_BUILD_APP=OFF -DMW_BUILD_TESTS=ON -DMW_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name%_fuzz}")
  done
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzz}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/artifacts"
# intercept_tls_get_addr=0, as scripts/test.sh sets it and says why: the sanitizer runtime's reading
# of dynamic TLS blocks can end a run at exit with a leak checker's fatal error and no leak.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
for name in "${targets[@]}"; do
  mkdir -p "$scratch/$name" "tests/fuzz/corpus/$name"
  echo "== $name: $seconds s"
  if ! "$build/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$build/artifacts/$name-" "$scratch/$name" "tests/fuzz/corpus/$name" \
      >"$scratch/$name.log" 2>&1; then
    tail -n 40 "$scratch/$name.log"
    failed+=("$name")
  else
    tail -n 1 "$scratch/$name.log"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]} (inputs in $build/artifacts)"
  exit 1
fi
echo "every fuzz target ran $seconds s without a fault"
