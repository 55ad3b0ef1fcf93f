#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, then
# tests the portable code beside the vector paths and checks that the default configuration builds
# the library and the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/ccache-env.sh
# The tree is formatted as .clang-format says (a few seconds): a change that is not fails here first.
scripts/check-format.sh

jobs=$(nproc)

build=build/test
# The benchmarks are built in the default configuration below, not here: they run on demand only.
cmake -S . -B "$build" -G Ninja -DMW_SANITIZE=ON -DMW_TEST_HOOKS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMW_BUILD_BENCH=OFF
# The portable paths and the default configuration (both below) need nothing of the sanitizer
# build: they are built beside it and beside the suites at the lowest priority, in the time those
# leave the processors idle (the last links, suites waiting for X servers, child programs and
# pseudo-terminals). The sanitizer build and the suites keep the processors whenever they want
# them; tests are run only after the suites, never starved beside them. Once the suites are done,
# whatever of these builds is left is built below at the normal priority: on a machine busy with
# other work the lowest priority gets next to nothing.
# In a process group of its own (job control on while it starts), so that it can be ended whole.
set -m
(
  set -e
  nice -n 19 scripts/test-portable.sh --build-only
  nice -n 19 cmake -S . -B build/default -G Ninja -DCMAKE_BUILD_TYPE=BuildCheck >/dev/null
  nice -n 19 cmake --build build/default -j "$jobs" --target terrakit mapwright benchmarks test_sources_without_hooks
) >/dev/null 2>&1 &
beside=$!
set +m
trap 'kill -TERM -- "-$beside" 2>/dev/null || true' EXIT
cmake --build "$build" -j "$jobs"

suites=0
(
  export QT_QPA_PLATFORM=offscreen
  # intercept_tls_get_addr=0: GCC 12's sanitizer runtime can take a thread's dynamic TLS block for
  # an old glibc's block header when an address happens to fit, and the leak checker's tracer then
  # dies at exit ("LeakSanitizer has encountered a fatal error") where there is no leak, so any
  # suite could fail by chance. Without the interception the runtime never reads those blocks.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # The short suites sixteen to a process (cmake/TestSuitesAtTestTime.cmake): a process per suite
  # paid the sanitizers' and Qt's start-up and the leak check some 400 times more.
  export MW_SUITE_BATCH=16
  cd "$build"
  ctest --output-on-failure -j "$jobs" --timeout 900
) || suites=$?

# The builds beside end here; the steps below finish them (ninja takes up what they left) and say
# what fails in them.
kill -TERM -- "-$beside" 2>/dev/null || true
wait "$beside" 2>/dev/null || true
trap - EXIT
if [ "$suites" -ne 0 ]; then
  exit 1
fi

# The portable code beside every vector path, on its own (built above as far as the suites left
# time).
scripts/test-portable.sh

# The configuration a developer gets with no options (no sanitizers, no test hooks): the engine,
# the program and the benchmarks must build there too, and so must the test sources that name a
# test hook (the rest compile there as in the sanitizer build), as in the ThreadSanitizer and fuzz
# builds, which leave the hooks out too. Only the building is checked, so it compiles without
# optimisation or debug information (a build type with no flags of its own). Built beside the
# suites above, so here ninja finds little or nothing left to do.
default=build/default
cmake -S . -B "$default" -G Ninja -DCMAKE_BUILD_TYPE=BuildCheck >/dev/null
cmake --build "$default" -j "$jobs" --target terrakit mapwright benchmarks test_sources_without_hooks

# Every benchmark program once, briefly (a smoke run: each benchmark one iteration on inputs a
# thousandth of their size), so that a benchmark that no longer runs to its end fails here.
scripts/bench-smoke.sh "$default"

# The web map window's embedded browser, which only builds without sanitizers link: a page served
# on 127.0.0.1 shown under Xvfb with a window manager (about ten seconds, and as long again to
# build the check once the program is built). Chromium refuses to start its sandbox as root, as
# CI runs; a user's own account keeps it. Nothing else is needed: Mesa draws its pictures.
cmake --build "$default" -j "$jobs" --target web_map_window_check
webmap_fb=$(mktemp -d)
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -fbdir $webmap_fb" \
  env MW_XVFB_FBDIR="$webmap_fb" "$default/tests/app/web_map_window_check"
rm -rf "$webmap_fb"
