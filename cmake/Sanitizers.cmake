# Sanitizer and fuzzing builds. Each lives in its own build folder (scripts/sanitize.sh makes them):
#   QX_SANITIZER=address  AddressSanitizer and UndefinedBehaviorSanitizer; any undefined behaviour ends
#                         the program, so a test cannot pass over it
#   QX_SANITIZER=thread   ThreadSanitizer
#   QX_FUZZ=ON            the libFuzzer targets of tests/fuzz (clang only)
# Everything of ours and every library compiled here (miniz, the test programs, the module) is
# instrumented; Mesa and the other system libraries are not.
set(QX_SANITIZER "" CACHE STRING "Sanitizers to build with: empty, address (with undefined) or thread")
set_property(CACHE QX_SANITIZER PROPERTY STRINGS "" address thread)
option(QX_FUZZ "Build the libFuzzer targets of tests/fuzz (needs clang)" OFF)

if(QX_SANITIZER STREQUAL "address")
  set(QX_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(QX_SANITIZER STREQUAL "thread")
  set(QX_SANITIZE_FLAGS -fsanitize=thread)
elseif(NOT QX_SANITIZER STREQUAL "")
  message(FATAL_ERROR "QX_SANITIZER must be empty, address or thread, not '${QX_SANITIZER}'")
endif()

if(QX_SANITIZE_FLAGS)
  add_compile_definitions(QX_SANITIZED)
  add_compile_options(${QX_SANITIZE_FLAGS} -fno-omit-frame-pointer)
  add_link_options(${QX_SANITIZE_FLAGS})
endif()

if(QX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QX_FUZZ needs clang (libFuzzer): configure with CC=clang CXX=clang++")
  endif()
  # Coverage feedback from all the code under test, not only from the fuzz targets' own files. What
  # -fsanitize=fuzzer-no-link gives, less its stack-depth tracing: that reads a thread-local variable of
  # the program from inside the module, whose dynamic TLS entry then breaks the leak check at exit.
  add_compile_options(-fsanitize-coverage=inline-8bit-counters,indirect-calls,trace-cmp,pc-table)
endif()
