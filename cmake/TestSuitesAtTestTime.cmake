# Run by CTest as it starts, once per test program (see TestSuites.cmake): asks the program for
# its suites and adds one test per suite.
set(mw_suite_timeout 900)
# The longest suites' measured seconds (mw_suite_cost_<suite>), so that CTest starts them first.
include("${CMAKE_CURRENT_LIST_DIR}/SuiteCosts.cmake")

if(NOT EXISTS "${MW_SUITE_PROGRAM}")
  add_test("${MW_SUITE_TARGET}_NOT_BUILT" "${MW_SUITE_PROGRAM}")
  return()
endif()

execute_process(
  COMMAND "${MW_SUITE_PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${MW_SUITE_WORKING_DIRECTORY}"
  OUTPUT_VARIABLE mw_listing
  ERROR_VARIABLE mw_listing_errors
  RESULT_VARIABLE mw_listing_result
  TIMEOUT 120)
if(NOT mw_listing_result EQUAL 0)
  # A test that fails and shows why, instead of a silently shorter run.
  add_test("${MW_SUITE_TARGET}_LISTING_FAILED" "${MW_SUITE_PROGRAM}" --gtest_list_tests)
  return()
endif()

string(REPLACE "\n" ";" mw_lines "${mw_listing}")
foreach(mw_line IN LISTS mw_lines)
  # Suite lines start in the first column and end with a dot, perhaps followed by a comment
  # naming a type parameter; case lines are indented.
  if(mw_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(mw_suite "${CMAKE_MATCH_1}")
    add_test("${mw_suite}" "${MW_SUITE_PROGRAM}" "--gtest_filter=${mw_suite}.*")
    set_tests_properties("${mw_suite}" PROPERTIES
      WORKING_DIRECTORY "${MW_SUITE_WORKING_DIRECTORY}"
      TIMEOUT ${mw_suite_timeout}
      LABELS "${MW_SUITE_TARGET}")
    if(DEFINED mw_suite_cost_${mw_suite})
      set_tests_properties("${mw_suite}" PROPERTIES COST ${mw_suite_cost_${mw_suite}})
    endif()
  endif()
endforeach()
