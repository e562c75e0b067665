# Read by ctest (through a directory's TEST_INCLUDE_FILES) before it runs anything: adds one test per
# GoogleTest suite of one program, from the program's own list of its tests, read again whenever the program
# is newer than the list kept beside it. A suite whose name ends in "EndToEnd" carries the label `e2e` too.
# The variables come from the include file velnor_test_suites writes.
if(NOT EXISTS "${VELNOR_TEST_PROGRAM}")
  add_test("${VELNOR_TEST_PREFIX}.NOT_BUILT" "${VELNOR_TEST_PREFIX}_NOT_BUILT")
  return()
endif()
if(NOT EXISTS "${VELNOR_TEST_LIST}" OR "${VELNOR_TEST_PROGRAM}" IS_NEWER_THAN "${VELNOR_TEST_LIST}")
  execute_process(COMMAND "${VELNOR_TEST_PROGRAM}" --gtest_list_tests WORKING_DIRECTORY "${VELNOR_TEST_DIR}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT ${VELNOR_TEST_LISTING_TIMEOUT})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${VELNOR_TEST_PROGRAM} could not list its tests (${rc})")
  endif()
  # Suite lines are the unindented ones ending in a dot ("Suite." or "Prefix/Suite."); a typed or
  # parameterised suite's comment is dropped first.
  string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
  string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_/]*\\." suites "${listing}")
  set(added "")
  foreach(line IN LISTS suites)
    string(STRIP "${line}" line)
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    if(suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    set(labels "${VELNOR_TEST_LABEL}")
    list(FIND VELNOR_TEST_SERIAL "${suite}" serial)
    if(serial GREATER -1)
      list(APPEND labels serial)
    endif()
    # A suite named "...EndToEnd" drives whole programs against the protocol test server.
    if(suite MATCHES "EndToEnd$")
      list(APPEND labels e2e)
    endif()
    string(APPEND added
           "add_test([=[${VELNOR_TEST_PREFIX}.${suite}]=] [=[${VELNOR_TEST_PROGRAM}]=] [=[--gtest_filter=${suite}.*]=])\n"
           "set_tests_properties([=[${VELNOR_TEST_PREFIX}.${suite}]=] PROPERTIES LABELS [=[${labels}]=]"
           " WORKING_DIRECTORY [=[${VELNOR_TEST_DIR}]=])\n")
  endforeach()
  file(WRITE "${VELNOR_TEST_LIST}" "${added}")
endif()
include("${VELNOR_TEST_LIST}")
