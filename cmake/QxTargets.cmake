# The time after which a test (or the listing of a test program's tests) counts as hung and fails. It
# guards against hangs and is no speed test: the slowest tests, tables of a few dozen qx_host runs, take
# about a minute on a machine four times oversubscribed (ctest -j beside other builds and renders), so
# the limit leaves room for one ten times oversubscribed. Instrumented code runs several times slower.
if(QX_SANITIZER)
  set(QX_TEST_TIMEOUT 3000)
else()
  set(QX_TEST_TIMEOUT 600)
endif()

# A subsystem library: every .cpp of the folder, includes written from the repository root,
# linked with LIBS. NOT_ON_WINDOWS names the sources the Windows build leaves out (macOS variants
# that platform/windows/ replaces, or the Linux host's libpng codec).
function(qx_add_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;NOT_ON_WINDOWS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(WIN32)
    foreach(variant ${ARG_NOT_ON_WINDOWS})
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${variant})
    endforeach()
  endif()
  if(NOT sources)
    # A folder whose sources have not arrived yet still gives a target others can link.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${QX_WARNINGS}>)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# A test folder: every *_test.cpp is one test program; any other .cpp of the folder is shared
# support code linked into each of them. Programs whose file ends in _xvfb_test.cpp need an X
# display: they carry the label "xvfb", and scripts/test.sh runs the suite under one Xvfb when any
# test has it. All others must run without a display. A test that hangs fails after QX_TEST_TIMEOUT.
function(qx_add_test_folder prefix)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(support ${all})
  if(tests)
    list(REMOVE_ITEM support ${tests})
  endif()
  set(libs ${ARG_LIBS})
  if(support)
    add_library(${prefix}_test_support STATIC ${support})
    target_link_libraries(${prefix}_test_support PUBLIC ${ARG_LIBS} GTest::gtest GTest::gmock)
    target_include_directories(${prefix}_test_support PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(${prefix}_test_support PRIVATE ${QX_WARNINGS})
    set(libs ${prefix}_test_support)
  endif()
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    set(exe ${prefix}_${stem})
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE ${libs} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(${exe} PRIVATE ${QX_WARNINGS})
    set(properties TIMEOUT ${QX_TEST_TIMEOUT})
    if(stem MATCHES "_xvfb_test$")
      list(APPEND properties LABELS xvfb)
    endif()
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT ${QX_TEST_TIMEOUT} PROPERTIES ${properties})
  endforeach()
endfunction()

# A benchmark folder: every .cpp is one benchmark program. Built by default, run on request.
function(qx_add_bench_folder prefix)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(src ${benches})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(bench_${stem} ${src})
    target_link_libraries(bench_${stem} PRIVATE ${ARG_LIBS} benchmark::benchmark)
    target_include_directories(bench_${stem} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(bench_${stem} PRIVATE ${QX_WARNINGS})
  endforeach()
endfunction()

# Packs content/ (or the folder given after TOOL) into the content blob at OUTPUT with the blobpack
# program TOOL (a target or a path).
function(qx_pack_content output tool)
  set(folder ${CMAKE_SOURCE_DIR}/content)
  if(ARGC GREATER 2)
    set(folder ${ARGV2})
  endif()
  file(GLOB content_files CONFIGURE_DEPENDS ${folder}/*)
  # The list of files is a dependency too, so removing a file repacks the blob. file(CONFIGURE) only
  # touches it when the list changes.
  string(REPLACE ";" "\n" content_list "${content_files}")
  get_filename_component(output_name ${output} NAME)
  set(content_list_file ${CMAKE_CURRENT_BINARY_DIR}/${output_name}-files.txt)
  file(CONFIGURE OUTPUT ${content_list_file} CONTENT "${content_list}\n")
  get_filename_component(output_dir ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    COMMAND ${tool} pack ${folder} ${output}
    DEPENDS ${tool} ${content_files} ${content_list_file}
    COMMENT "Packing ${folder} into ${output}"
    VERBATIM)
endfunction()
