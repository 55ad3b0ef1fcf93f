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

# With MW_SUITE_BATCH set to a number above 1 (the whole run of scripts/test.sh sets it), the
# suites not named in SuiteCosts.cmake, which take about a second each, run that many to a
# process, in the program's own order: every process pays the sanitizers' and Qt's start-up and
# the leak check at its end, about half a processor-second, more than most of these suites take.
# Such a test is named "<first suite>+<how many more>"; a failure names its suite and case in the
# output. Without it every suite is a test of its own.
set(mw_batch_size 1)
if("$ENV{MW_SUITE_BATCH}" MATCHES "^[1-9][0-9]*$")
  set(mw_batch_size "$ENV{MW_SUITE_BATCH}")
endif()

function(mw_add_suite_test name filter)
  add_test("${name}" "${MW_SUITE_PROGRAM}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES
    WORKING_DIRECTORY "${MW_SUITE_WORKING_DIRECTORY}"
    TIMEOUT ${mw_suite_timeout}
    LABELS "${MW_SUITE_TARGET}")
endfunction()

set(mw_batch "")
function(mw_flush_batch)
  list(LENGTH mw_batch mw_count)
  if(mw_count EQUAL 0)
    return()
  endif()
  list(GET mw_batch 0 mw_first)
  set(mw_name "${mw_first}")
  if(mw_count GREATER 1)
    math(EXPR mw_more "${mw_count} - 1")
    set(mw_name "${mw_first}+${mw_more}")
  endif()
  list(TRANSFORM mw_batch APPEND ".*")
  string(JOIN ":" mw_filter ${mw_batch})
  mw_add_suite_test("${mw_name}" "${mw_filter}")
  set(mw_batch "" PARENT_SCOPE)
endfunction()

string(REPLACE "\n" ";" mw_lines "${mw_listing}")
foreach(mw_line IN LISTS mw_lines)
  # Suite lines start in the first column and end with a dot, perhaps followed by a comment
  # naming a type parameter; case lines are indented.
  if(mw_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(mw_suite "${CMAKE_MATCH_1}")
    if(DEFINED mw_suite_cost_${mw_suite} OR mw_batch_size EQUAL 1)
      mw_add_suite_test("${mw_suite}" "${mw_suite}.*")
      if(DEFINED mw_suite_cost_${mw_suite})
        set_tests_properties("${mw_suite}" PROPERTIES COST ${mw_suite_cost_${mw_suite}})
      endif()
    else()
      list(APPEND mw_batch "${mw_suite}")
      list(LENGTH mw_batch mw_count)
      if(mw_count EQUAL mw_batch_size)
        mw_flush_batch()
      endif()
    endif()
  endif()
endforeach()
mw_flush_batch()
