# The functions that add the tests: a GoogleTest program in one call, its
# discovery, and a test a build cannot run.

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


# pelmora_add_gtest(NAME SOURCES source... LABEL label [TIMEOUT seconds]
#                   [LIBRARIES library...] [DEFINITIONS definition...]
#                   [DEPENDS target...] [TEST_SUFFIX suffix] [COST cost] [NO_DISCOVERY])
# A GoogleTest program: built from its sources with the project's options,
# linked with its libraries and GoogleTest's main, and its tests found by
# discovery, each under the label (every test has one, so that presets can
# choose by label) with a limit of TIMEOUT seconds (60 if not given) as
# needed natively, stretched under emulation. A COST makes ctest start
# the program's tests before those of lower cost (a long test started last
# leaves the other processors idle while it ends). NO_DISCOVERY builds the
# program alone, for a caller that runs it in tests of its own making (one
# process for several tests, as under valgrind).
#
# A test's kind is a word of its name, where the test is written, so that a
# rename cannot leave it behind: a suite, test or parameter name ending in
# _WholeRun (Program_WholeRun.PrintsItsLines...) runs a whole drystone() or
# Whetstone() and gets the label whole_run with a whole run's limit and
# cost (pelmora_whole_runs); _Sweep, the label sweep; a name part SizeLimit
# (ending in _SizeLimit, or a parameter SizeLimit_...), the label
# size_limit.
function(pelmora_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_DISCOVERY" "LABEL;TIMEOUT;TEST_SUFFIX;COST" "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS")
  if((NOT arg_LABEL AND NOT arg_NO_DISCOVERY) OR NOT arg_SOURCES OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "pelmora_add_gtest(${name}): SOURCES and a LABEL are needed "
                        "(unexpected: ${arg_UNPARSED_ARGUMENTS})")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 60)
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} pelmora_options GTest::gtest_main)
  if(arg_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
  endif()
  if(arg_DEPENDS)
    add_dependencies(${name} ${arg_DEPENDS})
  endif()
  if(arg_NO_DISCOVERY)
    return()
  endif()
  set(suffix)
  if(arg_TEST_SUFFIX)
    set(suffix TEST_SUFFIX ${arg_TEST_SUFFIX})
  endif()
  set(cost)
  if(arg_COST)
    set(cost COST ${arg_COST})
  endif()
  pelmora_time_limit(limit ${arg_TIMEOUT})
  pelmora_discover_tests(${name} ${suffix} PROPERTIES LABELS ${arg_LABEL} TIMEOUT ${limit} ${cost})

  # The kinds, applied when ctest reads the discovered list (after the
  # discovery's own properties; LABELS there add to a test's own).
  pelmora_whole_run_limit(whole_limit ${PELMORA_WHOLE_RUN_SECONDS})
  set(kinds ${CMAKE_CURRENT_BINARY_DIR}/${name}_kinds.cmake)
  file(WRITE ${kinds} "foreach(name IN LISTS ${name}_TESTS)
  if(name MATCHES [==[(^|[._/])WholeRun([. /]|$)]==])
    set_tests_properties(\"\${name}\" PROPERTIES LABELS whole_run TIMEOUT ${whole_limit} COST ${PELMORA_WHOLE_RUN_SECONDS})
  endif()
  if(name MATCHES [==[(^|[._/])Sweep([. /]|$)]==])
    set_tests_properties(\"\${name}\" PROPERTIES LABELS sweep)
  endif()
  if(name MATCHES [==[(^|[._/])SizeLimit([._ /]|$)]==])
    set_tests_properties(\"\${name}\" PROPERTIES LABELS size_limit)
  endif()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${kinds})
endfunction()
