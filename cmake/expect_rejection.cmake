# A check's own test: the check run on an input it must reject, passing only
# if the check fails (a nonzero exit) and says why (its output matches the
# expected text). A check that printed the right complaint and still exited
# 0 would pass ctest's PASS_REGULAR_EXPRESSION, and not this.
#
# As a script:
#   cmake -DEXPECT=<regex> -P expect_rejection.cmake -- <command> [<argument>...]
# From a CMakeLists.txt, after include():
#   pelmora_add_rejection_test(<test> EXPECT <regex> COMMAND <command>...
#                              [PROPERTIES <test properties>...])

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(pelmora_expect_rejection_script ${CMAKE_CURRENT_LIST_FILE})

  function(pelmora_add_rejection_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPECT" "COMMAND;PROPERTIES")
    if(NOT arg_EXPECT OR NOT arg_COMMAND)
      message(FATAL_ERROR "pelmora_add_rejection_test(${name}) needs EXPECT and COMMAND")
    endif()
    add_test(NAME ${name}
      COMMAND ${CMAKE_COMMAND} "-DEXPECT=${arg_EXPECT}" -P ${pelmora_expect_rejection_script} -- ${arg_COMMAND}
      COMMAND_EXPAND_LISTS)
    if(arg_PROPERTIES)
      set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
    endif()
  endfunction()
  return()
endif()

set(command)
set(after_dashes OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes ON)
  endif()
endforeach()
if(NOT command OR NOT DEFINED EXPECT)
  message(FATAL_ERROR "usage: cmake -DEXPECT=<regex> -P expect_rejection.cmake -- <command>...")
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(status EQUAL 0)
  message(FATAL_ERROR "the check accepted what it must reject (exit status 0)")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "the check failed (${status}), but not with \"${EXPECT}\"")
endif()
message(STATUS "rejected as it must be (${status}): matches \"${EXPECT}\"")
