#!/usr/bin/env bash
# The sanitizer run, after the normal one (scripts/test.sh calls it):
#   build-asan/  clang with AddressSanitizer and UndefinedBehaviorSanitizer: the unit and end-to-end
#                tests, and the fuzz targets replaying their seed corpora
#   build-tsan/  clang with ThreadSanitizer: the tests of two hosts rendering on two threads
# Leaks and races inside Mesa, LLVM and EGL are suppressed by library (tests/sanitizers/*.supp). Tests
# that ask for impossible allocations on purpose are listed in tests/sanitizers/asan-excluded.txt: the
# sanitizer ends the program where the normal build throws std::bad_alloc.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/sanitizer-env.sh"
jobs="$(nproc)"

excluded="$(grep -v '^#' "$qx_supp/asan-excluded.txt" | grep . | sed 's/[.]/[.]/g' | paste -sd '|' -)" || true
qx_configure build-asan address -DQX_FUZZ=ON
cmake --build "$qx_root/build-asan" -j "$jobs"
# The end-to-end tests' module copies stay until their process ends (the leak check reads them): they
# go into a temporary folder of the build that is emptied before and after the run.
export TMPDIR="$qx_root/build-asan/tmp"
rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"
trap 'rm -rf "$TMPDIR"' EXIT
bash "$qx_root/scripts/run-ctest.sh" "$qx_root/build-asan" ${excluded:+-E "^($excluded)\$"}

qx_configure build-tsan thread
cmake --build "$qx_root/build-tsan" -j "$jobs" --target e2e_ConcurrentHosts_test e2e_TwoHosts_test
bash "$qx_root/scripts/run-ctest.sh" "$qx_root/build-tsan" -R '^(ConcurrentHosts|TwoHosts)[.]'
