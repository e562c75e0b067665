# velnor_test_code(<target>): for test programs and the test doubles and fixtures they link. In the sanitizer
# flavour their own files are compiled unoptimised (the libraries under test stay at -O1): most of a test
# file's compile is code generation for the inline functions of the headers it includes, and the tests
# spend their time in the libraries.
function(velnor_test_code target)
  if(VELNOR_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# velnor_test_suites(<program> LABEL <label> [SERIAL suite...]): one ctest test per GoogleTest suite of the
# program, named <label>.<Suite> and run as `<program> --gtest_filter=<Suite>.*`, each with the label (and
# `serial` for the suites SERIAL names). The suites are read from the program's own list of its tests when
# ctest starts (cmake/test_suites_at_test_time.cmake). A suite rather than a test per process: a sanitized
# test program's start and exit (registering its instrumented globals, the leak check's scan of its data)
# cost more than most of its tests, and the output still names every test that ran and every one that
# failed.
function(velnor_test_suites program)
  cmake_parse_arguments(S "" "LABEL" "SERIAL" ${ARGN})
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${program}_suites_include.cmake)
  file(GENERATE OUTPUT ${include} CONTENT
"set(VELNOR_TEST_PROGRAM [=[$<TARGET_FILE:${program}>]=])
set(VELNOR_TEST_LIST [=[${CMAKE_CURRENT_BINARY_DIR}/${program}_suites.cmake]=])
set(VELNOR_TEST_PREFIX [=[${S_LABEL}]=])
set(VELNOR_TEST_LABEL [=[${S_LABEL}]=])
set(VELNOR_TEST_SERIAL [=[${S_SERIAL}]=])
set(VELNOR_TEST_DIR [=[${CMAKE_CURRENT_BINARY_DIR}]=])
set(VELNOR_TEST_LISTING_TIMEOUT ${VELNOR_TEST_LISTING_TIMEOUT})
include([=[${PROJECT_SOURCE_DIR}/cmake/test_suites_at_test_time.cmake]=])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# velnor_module(<name> [DEPS mod...] [PUBLIC_LIBS lib...] [PRIVATE_LIBS lib...] [TEST_LIBS lib...]
#               [SERIAL_SUITES suite...] [FUZZ_SKIP path...] [FUZZ_ONLY path...])
#
# Declares the static library velnor_<name> from every .cpp under the calling folder (tests/, fuzz/, bench/ and
# sub-folders that hold a module of their own excepted), its GoogleTest binary <name>_tests from tests/*.cpp
# with the ctest label <name> (one ctest test per GoogleTest suite, velnor_test_suites), and in fuzz builds one
# libFuzzer executable fuzz_<stem> per fuzz/<stem>.cpp. SERIAL_SUITES names the GoogleTest suites that
# measure their own timing: they get the label `serial` as well, and scripts/test runs them on their own
# after the rest.
# FUZZ_SKIP names sub-folders and files (relative to the calling folder) that no fuzz target needs: the fuzz
# build's library leaves them out, so it does not compile them (a fuzz target that comes to need one fails
# to link and names the missing symbol). FUZZ_ONLY names the only files (relative to the calling folder) the
# fuzz build's library holds, for a module of which the fuzz targets need a few readers.
function(velnor_module name)
  cmake_parse_arguments(M "" "" "DEPS;PUBLIC_LIBS;PRIVATE_LIBS;TEST_LIBS;SERIAL_SUITES;FUZZ_SKIP;FUZZ_ONLY" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "^${dir}/(tests|fuzz|bench)/")
  if(VELNOR_FUZZ AND M_FUZZ_SKIP)
    list(JOIN M_FUZZ_SKIP "|" skipped)
    string(REPLACE "." "\\." skipped "${skipped}")
    list(FILTER srcs EXCLUDE REGEX "^${dir}/(${skipped})(/|$)")
  endif()
  if(VELNOR_FUZZ AND M_FUZZ_ONLY)
    list(TRANSFORM M_FUZZ_ONLY PREPEND "${dir}/" OUTPUT_VARIABLE srcs)
  endif()
  # A sub-folder with a CMakeLists.txt of its own is a module of its own.
  file(GLOB_RECURSE submodules CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  foreach(sub IN LISTS submodules)
    get_filename_component(subdir ${sub} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${subdir}/")
  endforeach()
  set(target velnor_${name})
  set(deps)
  foreach(dep IN LISTS M_DEPS)
    list(APPEND deps velnor_${dep})
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${deps} ${M_PUBLIC_LIBS} PRIVATE ${M_PRIVATE_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${deps} ${M_PUBLIC_LIBS} ${M_PRIVATE_LIBS})
  endif()

  if(VELNOR_TESTS)
    file(GLOB tsrcs CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
    if(tsrcs)
      add_executable(${name}_tests ${tsrcs})
      target_link_libraries(${name}_tests PRIVATE ${target} ${M_TEST_LIBS} GTest::gmock GTest::gtest_main)
      velnor_test_code(${name}_tests)
      velnor_test_suites(${name}_tests LABEL ${name} SERIAL ${M_SERIAL_SUITES})
    endif()
  endif()

  if(VELNOR_FUZZ)
    file(GLOB fsrcs CONFIGURE_DEPENDS ${dir}/fuzz/*.cpp)
    foreach(f IN LISTS fsrcs)
      get_filename_component(stem ${f} NAME_WE)
      add_executable(fuzz_${stem} ${f})
      target_link_libraries(fuzz_${stem} PRIVATE ${target})
      target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
      add_dependencies(velnor_fuzzers fuzz_${stem})
    endforeach()
  endif()
endfunction()

# velnor_bench(<target>): what every benchmark program shares: the allocator's thresholds fixed at start
# (base/bench/fixed_allocator_thresholds.cpp), so that the figures of one case do not depend on the others.
function(velnor_bench target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/base/bench/fixed_allocator_thresholds.cpp)
endfunction()

# velnor_allocation_meter(<target>): replaces the global operator new and delete of a test binary with ones
# that count what it holds and its peak (base/tests/support/allocation_meter.h), for tests that bound what
# a decoder allocates.
function(velnor_allocation_meter target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/base/tests/support/allocation_meter.cpp)
endfunction()
