# Dependencies of the Windows build (cross-compiled with cmake/mingw-w64.cmake). Only mingw's own
# sysroot is searched; the few headers taken from the build machine come through folders that hold
# nothing else, so no Linux header can slip into a Windows object. Targets carry the names the
# Linux build gives them, so the subsystem folders link the same way on both.

# Everything the module and the test programs need is linked in: they must load in a clean Windows
# with no mingw DLL beside them. (-Wl,-Bstatic -lwinpthread alone still imports the pthread DLL.)
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static -static-libgcc -static-libstdc++")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -static -static-libgcc -static-libstdc++")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " -static -static-libgcc -static-libstdc++")

enable_language(RC)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
# zlib's static library, not its import library: the programs would otherwise need zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
# A build folder configured before that still names the import library in its cache.
foreach(cached ZLIB_LIBRARY ZLIB_LIBRARY_RELEASE ZLIB_LIBRARY_DEBUG)
  if("${${cached}}" MATCHES "[.]dll[.]a$")
    unset(${cached} CACHE)
  endif()
endforeach()
find_package(ZLIB REQUIRED)

# The native (Linux) build, built first: its blobpack packs the content, its piplgen makes the
# Windows PiPL from the effect's description, and its qx_host and bundle render the frames the
# Windows module's are compared with. This build's own programs only run under wine.
set(QX_NATIVE_BUILD "${CMAKE_SOURCE_DIR}/build" CACHE PATH "The Linux build folder (tools and reference frames)")
set(QX_BLOBPACK "${QX_NATIVE_BUILD}/tools/blobpack")
set(QX_PIPLGEN "${QX_NATIVE_BUILD}/tools/piplgen")
foreach(native ${QX_BLOBPACK} ${QX_PIPLGEN})
  if(NOT EXISTS ${native})
    message(FATAL_ERROR "${native} is missing: build the Linux build first (scripts/build.sh)")
  endif()
endforeach()

# RapidXml and stb, each seen through a folder that holds only it.
set(QX_WIN_INCLUDE ${CMAKE_BINARY_DIR}/deps/include)
file(MAKE_DIRECTORY ${QX_WIN_INCLUDE})
foreach(header_dir rapidxml stb)
  if(NOT EXISTS /usr/include/${header_dir})
    message(FATAL_ERROR "/usr/include/${header_dir} is missing: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK /usr/include/${header_dir} ${QX_WIN_INCLUDE}/${header_dir} SYMBOLIC)
endforeach()

add_library(rapidxml INTERFACE)
target_include_directories(rapidxml SYSTEM INTERFACE ${QX_WIN_INCLUDE})

# stb has no mingw library: its implementations are compiled from the headers here.
set(stb_impl ${CMAKE_BINARY_DIR}/deps/stb_impl.c)
file(CONFIGURE OUTPUT ${stb_impl} CONTENT "#define STB_IMAGE_IMPLEMENTATION\n#include <stb_image.h>\n")
add_library(stb STATIC ${stb_impl})
target_include_directories(stb SYSTEM PUBLIC ${QX_WIN_INCLUDE}/stb)
target_compile_options(stb PRIVATE -w)

# Duktape from its amalgamated source, configured as in the Linux build.
include(${CMAKE_CURRENT_LIST_DIR}/Duktape.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/Miniz.cmake)

# GLEW loads every GL entry point beyond 1.1; unpacked by scripts/install-deps.sh.
set(QX_GLEW_DIR ${CMAKE_SOURCE_DIR}/third_party/glew)
if(NOT EXISTS ${QX_GLEW_DIR}/glew.c)
  message(FATAL_ERROR "GLEW is missing: run scripts/install-deps.sh")
endif()
add_library(glew STATIC ${QX_GLEW_DIR}/glew.c)
target_include_directories(glew SYSTEM PUBLIC ${QX_GLEW_DIR})
target_compile_definitions(glew PUBLIC GLEW_STATIC)
target_compile_options(glew PRIVATE -w)
target_link_libraries(glew PUBLIC OpenGL::GL)

# Nuklear, the options panel's GUI: nuklear.h alone, taken from Debian's glfw3 source package by
# scripts/install-deps.sh.
set(QX_NUKLEAR_DIR ${CMAKE_SOURCE_DIR}/third_party/nuklear)
if(NOT EXISTS ${QX_NUKLEAR_DIR}/nuklear.h)
  message(FATAL_ERROR "nuklear.h is missing: run scripts/install-deps.sh")
endif()
add_library(nuklear INTERFACE)
target_include_directories(nuklear SYSTEM INTERFACE ${QX_NUKLEAR_DIR})

# GoogleTest from the sources Debian ships, built with this toolchain.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/deps/googletest EXCLUDE_FROM_ALL)
foreach(gt gtest gtest_main gmock)
  if(NOT TARGET GTest::${gt})
    add_library(GTest::${gt} ALIAS ${gt})
  endif()
  target_compile_options(${gt} PRIVATE -w)
endforeach()

# The engine's platform layer: GL entry points through GLEW, and the Win32 libraries.
set(QX_PLATFORM_LIBS glew gdi32 user32 shlwapi)
