# Compiler settings shared by every target: warnings, ccache, the portable-only switch, sanitizers.

find_program(MW_CCACHE ccache)
if(MW_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # Precompiled headers are cached only when ccache may ignore their defines and time macros.
  set(MW_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${MW_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${MW_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${MW_CCACHE_LAUNCHER})
endif()

# Unity builds: each target compiles its sources a few at a time in one unit, so the headers
# they share are parsed once per batch instead of once per file (-DMW_UNITY_BUILD=OFF turns it
# off everywhere).
option(MW_UNITY_BUILD "Compile targets as unity builds" ON)
set(CMAKE_UNITY_BUILD ${MW_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
# The build check (a build type without flags of its own: no optimisation, no debug information)
# spends most of its time parsing headers, so it takes four times as many sources a unit: its
# engine and program compile in about 60 % of the processor time.
if(CMAKE_BUILD_TYPE STREQUAL "BuildCheck")
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 32)
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
# GCC 12 warns about an overlapping copy inside the standard library's string concatenation when
# it inlines it at -O2 (a false report, gone in GCC 13); every "text" + std::string hits it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

if(MW_PORTABLE_ONLY)
  add_compile_definitions(MW_PORTABLE_ONLY)
endif()

if(MW_SANITIZE)
  # -O1 is the sanitizers' own recommendation: reports stay exact and instrumented code
  # compiles in about half the time of -O2. Sources that set their own level keep it.
  # gcc leaves float-to-integer overflow out of "undefined": it is asked for by name.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow -O1 -g1)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

if(MW_TSAN)
  if(MW_SANITIZE)
    message(FATAL_ERROR "MW_TSAN and MW_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=thread)
endif()

if(MW_FUZZ)
  # Coverage feedback from the engine code the fuzz targets call, not only from the targets.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# What nearly every test source includes, parsed once per test program.
set(MW_TEST_PRECOMPILED_HEADERS <gtest/gtest.h> <gmock/gmock.h> <algorithm> <cstdint> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <sstream> <string> <string_view> <thread> <vector>)

include(${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake)

# mw_add_tests(name SOURCES... LIBS...): one GoogleTest executable registered with CTest.
function(mw_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # Test code is mostly assertion glue: optimising it buys nothing, and instrumenting it for
  # undefined behaviour nearly doubles its build. The code under test keeps its own flags and both
  # sanitizers; the glue keeps AddressSanitizer.
  target_compile_options(${name} PRIVATE -O0 -g1)
  # Unoptimised, every unit emits its own copy of each inline function and template it uses (the
  # assertion templates above all), and AddressSanitizer instruments every copy: units of 32 test
  # sources compile in about two thirds of the processor time that units of 8 take.
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 32)
  if(MW_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE MW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # A precompiled header costs about what parsing the headers in three unity batches does: worth
  # it only for the larger programs.
  list(LENGTH ARG_SOURCES source_count)
  if(source_count GREATER 16)
    target_precompile_headers(${name} PRIVATE ${MW_TEST_PRECOMPILED_HEADERS})
  endif()
  mw_register_suites(${name})
endfunction()
