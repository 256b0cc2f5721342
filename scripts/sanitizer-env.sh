# Shared by scripts/sanitize.sh and scripts/fuzz.sh (sourced): the sanitizer settings and the
# configuration of a sanitized build folder. Every finding fails the program that shows it.
qx_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
qx_supp="$qx_root/tests/sanitizers"
# intercept_tls_get_addr=0: the leak check does not follow dynamic thread-local storage. With
# glibc's current layout this runtime can read a stale slot there as a block at a wild address and
# crash at exit ("Tracer caught signal 11"); static thread-local storage is still scanned.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$qx_supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$qx_supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

# qx_configure FOLDER SANITIZER [CMAKE ARGUMENTS]: a clang build in FOLDER of the repository.
qx_configure() {
  local folder="$1" sanitizer="$2"
  shift 2
  # -O1 keeps the instrumented build and its run affordable; line tables are all a report needs.
  local flags="-O1 -gline-tables-only -DNDEBUG"
  CC=clang CXX=clang++ cmake -S "$qx_root" -B "$qx_root/$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DQX_SANITIZER="$sanitizer" "$@" >/dev/null
}
