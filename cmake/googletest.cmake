# GoogleTest for the processor the tests run on, and the tests' time limits.
# A native build uses the installed library; a cross build compiles
# Debian's GoogleTest sources with the target's compiler, under the same
# target names. How the tests reach an emulator is in emulators.cmake, and
# the function that adds a test program in test_programs.cmake.
#
# Sets PELMORA_TEST_TIMEOUT_SCALE, the factor for every test's time limit,
# which pelmora_time_limit applies, and PELMORA_WHOLE_RUN_FACTOR, that of
# the tests that run a whole drystone() or Whetstone() for their own time.
include(GoogleTest)

# pelmora_time_limit(VAR SECONDS): the time limit of a test that needs at
# most SECONDS natively, stretched by the factor under emulation or the
# sanitizers. Every test's limit is set through it.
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

# A test that runs a whole drystone() or Whetstone() gets this many times
# the whole seconds it takes (rounded up, and 2 at least, since under Wine a
# test of next to no work has taken that long), so that a run that never
# ends fails the test command within about a minute and a half pinned to 2
# busy processors; the emulators' factors stretch it as any limit.
# (Measured figures: docs/measurements.md.)
set(PELMORA_WHOLE_RUN_FACTOR 10)
# The seconds of the GoogleTest cases marked _WholeRun (test_programs.cmake):
# the slowest of them, natively.
set(PELMORA_WHOLE_RUN_SECONDS 2)

if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  # Three times the limits under the sanitizers, which slow the code itself
  # about four and a half times: the margin the other native builds have.
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    set(PELMORA_TEST_TIMEOUT_SCALE 3)
  else()
    set(PELMORA_TEST_TIMEOUT_SCALE 1)
  endif()
else()
  # Ten times the limits under qemu-user, which covers the slowest test in
  # the slowest target with two cross builds sharing 2 processors; three
  # under Wine, which runs the code natively but takes seconds to start a
  # program.
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set(scale 3)
  else()
    set(scale 10)
  endif()
  set(PELMORA_TEST_TIMEOUT_SCALE ${scale} CACHE STRING "Factor for the tests' time limits under emulation")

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
endif()

include(${CMAKE_CURRENT_LIST_DIR}/emulators.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/test_programs.cmake)
