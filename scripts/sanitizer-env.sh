# Shared by scripts/sanitize.sh and scripts/fuzz.sh (sourced): the sanitizer settings and the
# configuration of a sanitized build folder. Every finding fails the program that shows it.
qx_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
qx_supp="$qx_root/tests/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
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
