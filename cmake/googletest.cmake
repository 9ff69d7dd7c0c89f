# GoogleTest for the processor the tests run on, and the tests' time limits.
# A native build uses the installed library; a cross build compiles
# Debian's GoogleTest sources with the target's compiler, under the same
# target names. How the tests reach an emulator is in emulators.cmake, and
# the function that adds a test program in test_programs.cmake.
#
# Sets PELMORA_TEST_TIMEOUT_SCALE, the factor for every test's time limit,
# which pelmora_time_limit applies.
include(GoogleTest)

# pelmora_time_limit(VAR SECONDS): the time limit of a test that needs at
# most SECONDS natively, stretched by the factor under emulation. Every
# test's limit is set through it.
function(pelmora_time_limit var seconds)
  math(EXPR limit "${seconds} * ${PELMORA_TEST_TIMEOUT_SCALE}")
  set(${var} ${limit} PARENT_SCOPE)
endfunction()

if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  set(PELMORA_TEST_TIMEOUT_SCALE 1)
else()
  # Under emulation the limits stretch. Measured: the slowest test,
  # StateCheck.NamesEachWrongWhetstoneValue (seven Whetstone runs), takes
  # 1.2 s natively; armhf with the software arithmetic under qemu-user takes
  # 45 s with cores to spare and 88 s pinned to 2 cores with the presets' 8
  # test jobs (i686's x87 and s390x's software arithmetic are faster). The
  # base limits leave room over the native time (60 s for that test); the
  # factor of 10 makes that 600 s, about 3 times the 2-core time, which covers
  # two cross builds sharing 2 cores as CI runs them. Wine runs the code
  # natively: the same test takes 12 s there with the software arithmetic,
  # pinned to 2 cores, and a factor of 3 leaves room for Wine's start-up.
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
