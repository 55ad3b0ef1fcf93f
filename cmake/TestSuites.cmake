# Registers a GoogleTest program with CTest one suite at a time: each suite runs in a process of
# its own, its cases one after another in that process. A process per case paid the sanitizers'
# and Qt's start-up hundreds of times; a process per program would leave CTest nothing to run
# side by side and name only the program when something fails.
#
# The suites are listed when CTest starts (the program must be built by then), so adding a
# test needs no new configure step.
function(mw_register_suites target)
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${listing}" CONTENT
"set(MW_SUITE_PROGRAM \"$<TARGET_FILE:${target}>\")
set(MW_SUITE_TARGET \"${target}\")
set(MW_SUITE_WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/TestSuitesAtTestTime.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${listing}")
endfunction()
