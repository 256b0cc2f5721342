# miniz arrives from npm into a git-ignored folder and is compiled here, for either build.
set(MINIZ_DIR ${CMAKE_SOURCE_DIR}/third_party/npm/node_modules/miniz.c)
if(NOT EXISTS ${MINIZ_DIR}/miniz.c)
  message(FATAL_ERROR "miniz is missing: run scripts/install-deps.sh")
endif()
add_library(miniz STATIC ${MINIZ_DIR}/miniz.c)
target_include_directories(miniz SYSTEM PUBLIC ${MINIZ_DIR})
# Like Duktape's (cmake/Duktape.cmake), miniz's reader forms out-of-range pointers for reads of zero
# bytes: that one check is left out of its source in sanitized builds.
target_compile_options(miniz PRIVATE -w $<$<BOOL:${QX_SANITIZER}>:-fno-sanitize=pointer-overflow>)
