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
