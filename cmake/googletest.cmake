# GoogleTest for the processor the tests run on. A native build uses the
# installed library; a cross build compiles Debian's GoogleTest sources with
# the target's compiler, under the same target names.
#
# Also sets PELMORA_TEST_EMULATOR: the command line (with a trailing space,
# or empty) that tests which start the program as a child put before it;
# PELMORA_TEST_PATH_PREFIX, what such a test puts before the program's path;
# PELMORA_TEST_TIMEOUT_SCALE, the factor for every test's time limit, which
# pelmora_time_limit applies; and PELMORA_TEST_PROPERTIES, properties every
# test takes.
include(GoogleTest)

# ---- Time limits -------------------------------------------------------------
#
# Under emulation the limits stretch. Measured pinned to 2 cores with the
# presets' 8 test jobs on a busy machine (load 15 to 44): the slowest test,
# MathRoutines.AgreeWithThePlatformWithinTheirAccuracy, takes 1.7 s natively
# and 48 s under qemu-user with armhf's software arithmetic (i686's x87 and
# s390x's software arithmetic are faster); its base limit of 60 s times 10
# is 600 s, which covers two cross builds sharing 2 cores as CI runs them.
# Wine runs the code natively: the same test takes 13 s there with the
# software arithmetic, and a factor of 3 leaves room for Wine's start-up: a
# test of next to no work of its own (MathRoutines.LogarithmsNearOneAndTen)
# has taken 17 s there.
if(NOT CMAKE_CROSSCOMPILING)
  set(PELMORA_TEST_TIMEOUT_SCALE 1)
else()
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set(scale 3)
  else()
    set(scale 10)
  endif()
  set(PELMORA_TEST_TIMEOUT_SCALE ${scale} CACHE STRING "Factor for the tests' time limits under emulation")
endif()

# A test that runs a whole drystone() or Whetstone() gets this many times
# the whole seconds it takes (rounded up, and 2 at least), measured natively
# with the test preset pinned to 2 processors (taskset -c 0,1) and its 8
# jobs on a busy machine, so that a run that never ends fails the test
# command in 70 to 90 s there (it took 7 minutes); the emulators' factors
# stretch it as any limit. Measured the same way on a busy machine (load 13
# to 44), the slowest of those tests take 1.8 s at -O0 with coverage (limit
# 20 s), 1.6 s under the sanitizers (20 s), 25 s under qemu-user with
# armhf's software arithmetic (200 s) and 17 s under Wine with the software
# arithmetic (60 s; under Wine a test of next to no work has taken as long,
# hence the 2 s at least). The software coverage build leaves the whole runs
# out (label whole_run).
set(PELMORA_WHOLE_RUN_FACTOR 10)

# pelmora_time_limit(VAR SECONDS): the time limit of a test that needs at
# most SECONDS natively, stretched by the factor under emulation. Every
# test's limit is set through it.
function(pelmora_time_limit var seconds)
  math(EXPR limit "${seconds} * ${PELMORA_TEST_TIMEOUT_SCALE}")
  set(${var} ${limit} PARENT_SCOPE)
endfunction()

# pelmora_whole_run_limit(VAR SECONDS): the limit of a test that runs a
# whole drystone() or Whetstone() in SECONDS (whole, rounded up).
function(pelmora_whole_run_limit var seconds)
  if(seconds LESS 2)
    set(seconds 2)
  endif()
  math(EXPR base "${seconds} * ${PELMORA_WHOLE_RUN_FACTOR}")
  pelmora_time_limit(limit ${base})
  set(${var} ${limit} PARENT_SCOPE)
endfunction()

# pelmora_whole_runs(SECONDS TEST...): tests added with add_test that run a
# whole drystone() or Whetstone() in SECONDS: label whole_run, their limit,
# and their time as the cost by which ctest starts the slowest first (a
# fresh build has no times of its own yet).
function(pelmora_whole_runs seconds)
  pelmora_whole_run_limit(limit ${seconds})
  set_tests_properties(${ARGN} PROPERTIES TIMEOUT ${limit} COST ${seconds})
  set_property(TEST ${ARGN} APPEND PROPERTY LABELS whole_run)
endfunction()

# pelmora_test_properties(TARGET REGEX PROPERTY VALUE...): properties for
# the tests of TARGET that GoogleTest's discovery lists (pelmora_discover_tests)
# whose names match REGEX from their start; LABELS add to the tests' own.
# They are set when ctest reads the list, after the discovery's own. A REGEX
# that matches none of them becomes a test of its own that fails, naming it,
# so that a renamed test cannot leave it choosing nothing.
function(pelmora_test_properties target regex)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  get_property(started DIRECTORY PROPERTY pelmora_properties_${target})
  if(NOT started)
    set_property(DIRECTORY PROPERTY pelmora_properties_${target} ON)
    file(WRITE ${file} "# Written by pelmora_test_properties: properties of ${target}'s tests by name.\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
  endif()
  pelmora_write_test_properties(${file} ${target} "${regex}" ${ARGN})
endfunction()

# pelmora_write_test_properties(FILE TARGET REGEX PROPERTY VALUE...): what
# pelmora_test_properties adds, appended to FILE, which ctest includes.
function(pelmora_write_test_properties file target regex)
  string(MD5 key "${target} ${regex}")
  file(APPEND ${file} "
set(matched OFF)
foreach(name IN LISTS ${target}_TESTS)
  if(name MATCHES [==[^(${regex})]==])
    set_tests_properties(\"\${name}\" PROPERTIES ${ARGN})
    set(matched ON)
  endif()
endforeach()
# An empty list is a program that was not built, which fails on its own.
if(${target}_TESTS AND NOT matched)
  add_test([==[${target} selection ${key}]==] \"${CMAKE_COMMAND}\" -E echo
    [==[no test of ${target} matches ^(${regex}) (tests/: pelmora_test_properties)]==])
  set_tests_properties([==[${target} selection ${key}]==] PROPERTIES FAIL_REGULAR_EXPRESSION [==[no test]==])
endif()
")
endfunction()

# pelmora_whole_run_tests(TARGET SECONDS REGEX...): the tests of TARGET,
# chosen as pelmora_test_properties chooses them, that run a whole
# drystone() or Whetstone() in SECONDS, as pelmora_whole_runs marks them.
function(pelmora_whole_run_tests target seconds)
  pelmora_whole_run_limit(limit ${seconds})
  foreach(regex IN LISTS ARGN)
    pelmora_test_properties(${target} "${regex}" LABELS whole_run TIMEOUT ${limit} COST ${seconds})
  endforeach()
endfunction()

# ---- GoogleTest ---------------------------------------------------------------

# pelmora_discover_tests(TARGET [gtest_discover_tests arguments...,
# ending with PROPERTIES ...]): GoogleTest's discovery, which lists a test
# program's tests by running it (under the emulator in a cross build), with
# a time limit for that listing stretched as the tests' are (starting Wine
# on a busy machine takes seconds), and the properties every test of this
# build needs.
function(pelmora_discover_tests target)
  pelmora_time_limit(listing_limit 10)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT ${listing_limit} ${ARGN} ${PELMORA_TEST_PROPERTIES})
endfunction()

# pelmora_skipped_test(NAME WHY [PROPERTIES...]): a test this build cannot
# run, reported by ctest as skipped with the reason, so that it never just
# disappears from a build.
function(pelmora_skipped_test name why)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${why}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: " ${ARGN})
endfunction()

if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  set(PELMORA_TEST_EMULATOR "")
  set(PELMORA_TEST_PATH_PREFIX "")
  set(PELMORA_TEST_PROPERTIES "")
  return()
endif()

set(PELMORA_GOOGLETEST_SOURCE /usr/src/googletest/googletest CACHE PATH
  "GoogleTest sources to build for the target (Debian package googletest)")
if(NOT EXISTS ${PELMORA_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "A cross build compiles GoogleTest from source; none at "
                      "${PELMORA_GOOGLETEST_SOURCE} (install googletest)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
# SYSTEM: its headers are not held to this project's warnings.
add_subdirectory(${PELMORA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(target gtest gtest_main)
  # GoogleTest's own warnings are its maintainers' business.
  set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  if(NOT TARGET GTest::${target})
    add_library(GTest::${target} ALIAS ${target})
  endif()
endforeach()

set(PELMORA_TEST_PROPERTIES "")
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # The tests run inside Wine and start the program as Windows processes of
  # their own, by a path on Wine's drive for the root of the file system.
  set(PELMORA_TEST_EMULATOR "")
  set(PELMORA_TEST_PATH_PREFIX "Z:")
  if(PELMORA_WINESERVER)
    # The prefix made once, here, so that the test programs that the build
    # lists in parallel never race to make it.
    if(NOT EXISTS ${PELMORA_WINEPREFIX}/system.reg)
      message(STATUS "Making the Wine prefix ${PELMORA_WINEPREFIX}")
      execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot.exe --init
                      OUTPUT_QUIET ERROR_QUIET)
      execute_process(COMMAND env WINEPREFIX=${PELMORA_WINEPREFIX} ${PELMORA_WINESERVER} -w)
    endif()
    # The build's Wine server stops after the last test that uses it: told
    # to end (if it has not already ended by itself), then waited for.
    add_test(NAME wine_server_stop COMMAND sh -c "\"$0\" -k; \"$0\" -w" ${PELMORA_WINESERVER})
    set_tests_properties(wine_server_stop PROPERTIES
      ENVIRONMENT WINEPREFIX=${PELMORA_WINEPREFIX} FIXTURES_CLEANUP pelmora_wine TIMEOUT 30)
    set(PELMORA_TEST_PROPERTIES FIXTURES_REQUIRED pelmora_wine)
  endif()
else()
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " PELMORA_TEST_EMULATOR)
  if(PELMORA_TEST_EMULATOR)
    string(APPEND PELMORA_TEST_EMULATOR " ")
  endif()
  set(PELMORA_TEST_PATH_PREFIX "")
endif()
