# Dependencies installed by scripts/install-deps.sh. Nothing here downloads anything.
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(PNG REQUIRED)

include(${CMAKE_CURRENT_LIST_DIR}/Duktape.cmake)

find_path(RAPIDXML_INCLUDE_DIR rapidxml/rapidxml.hpp REQUIRED)
add_library(rapidxml INTERFACE)
target_include_directories(rapidxml SYSTEM INTERFACE ${RAPIDXML_INCLUDE_DIR})

find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
find_library(STB_LIBRARY stb REQUIRED)
add_library(stb INTERFACE)
target_include_directories(stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})
target_link_libraries(stb INTERFACE ${STB_LIBRARY})

# miniz arrives from npm into a git-ignored folder and is compiled here.
set(MINIZ_DIR ${CMAKE_SOURCE_DIR}/third_party/npm/node_modules/miniz.c)
if(NOT EXISTS ${MINIZ_DIR}/miniz.c)
  message(FATAL_ERROR "miniz is missing: run scripts/install-deps.sh")
endif()
add_library(miniz STATIC ${MINIZ_DIR}/miniz.c)
target_include_directories(miniz SYSTEM PUBLIC ${MINIZ_DIR})
# Like Duktape's (cmake/Duktape.cmake), miniz's reader forms out-of-range pointers for reads of zero
# bytes: that one check is left out of its source in sanitized builds.
target_compile_options(miniz PRIVATE -w $<$<BOOL:${QX_SANITIZER}>:-fno-sanitize=pointer-overflow>)
