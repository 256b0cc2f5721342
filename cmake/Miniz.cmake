# miniz arrives from npm into a git-ignored folder and is compiled here, for either build.
set(MINIZ_DIR ${CMAKE_SOURCE_DIR}/third_party/npm/node_modules/miniz.c)
if(NOT EXISTS ${MINIZ_DIR}/miniz.c)
  message(FATAL_ERROR "miniz is missing: run scripts/install-deps.sh")
endif()
add_library(miniz STATIC ${MINIZ_DIR}/miniz.c)
target_include_directories(miniz SYSTEM PUBLIC ${MINIZ_DIR})
target_compile_options(miniz PRIVATE -w)
