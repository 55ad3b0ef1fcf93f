# Compiler settings shared by every target: warnings, ccache, the portable-only switch, sanitizers.

find_program(MW_CCACHE ccache)
if(MW_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${MW_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${MW_CCACHE}")
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

if(MW_PORTABLE_ONLY)
  add_compile_definitions(MW_PORTABLE_ONLY)
endif()

if(MW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(MW_FUZZ)
  # Coverage feedback from the engine code the fuzz targets call, not only from the targets.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# mw_add_tests(name SOURCES... LIBS...): one GoogleTest executable registered with CTest.
include(GoogleTest)
function(mw_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # Test code is mostly assertion glue: optimising it buys nothing and, with the sanitizers on,
  # more than doubles the build. The code under test keeps its own flags.
  target_compile_options(${name} PRIVATE -O1 -g1)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE MW_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data" MW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Labelled with the executable, so that a run can pick whole suites (ctest -L).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${name})
endfunction()
