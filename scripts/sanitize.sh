#!/usr/bin/env bash
# The sanitizer run, after the normal one (scripts/test.sh calls it):
#   build-asan/  clang with AddressSanitizer and UndefinedBehaviorSanitizer: the unit and end-to-end
#                tests, and the fuzz targets replaying their seed corpora
#   build-tsan/  clang with ThreadSanitizer: the tests of two hosts rendering on two threads, with a
#                module copy each and with one copy for both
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
# LeakSanitizer's own tracer now and then crashes at exit on a loaded machine ("Tracer caught
# signal 11"), after the test itself has passed: a fault of the sanitizer runtime, not of the code
# under test. Tests that failed that way and no other run once more; any other failure stands.
tracer_crashes_only() {
  local temporary="$1/Testing/Temporary"
  [[ -s "$temporary/LastTestsFailed.log" ]] || return 1
  awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); tracer = 0; other = 0 }
    /^Tracer caught signal/ { tracer = 1 }
    /ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error:|\[  FAILED  \]/ { other = 1 }
    /^Test Failed/ { failed++; if (tracer && !other) crashed++; else print "failed on its own: " name }
    END { exit !(failed > 0 && crashed == failed) }
  ' "$temporary/LastTest.log"
}
if ! bash "$qx_root/scripts/run-ctest.sh" "$qx_root/build-asan" ${excluded:+-E "^($excluded)\$"}; then
  tracer_crashes_only "$qx_root/build-asan" || exit 1
  echo "sanitize.sh: the failures above were LeakSanitizer's tracer crashing at exit; running those tests again"
  bash "$qx_root/scripts/run-ctest.sh" "$qx_root/build-asan" --rerun-failed
fi

qx_configure build-tsan thread
cmake --build "$qx_root/build-tsan" -j "$jobs" --target e2e_ConcurrentHosts_test e2e_TwoHosts_test e2e_OneModuleTwoHosts_test
bash "$qx_root/scripts/run-ctest.sh" "$qx_root/build-tsan" -R '^(ConcurrentHosts|TwoHosts|OneModuleTwoHosts)[.]'
