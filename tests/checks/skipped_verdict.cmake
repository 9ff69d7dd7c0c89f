# Configures the fixture project in WORK, runs ctest on it, and passes only
# if ctest reports its one test as skipped, with the reason, and not as
# passed; a skipped test is no failure either, so ctest itself succeeds.
#   cmake -DROOT=<source tree> -DWORK=<folder> -DGENERATOR=<generator> -P skipped_verdict.cmake
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/skipped -B ${WORK} -G ${GENERATOR}
                        -DPELMORA_ROOT=${ROOT}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the fixture project did not configure:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK} -V
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
set(faults)
if(NOT status EQUAL 0)
  list(APPEND faults "ctest failed (${status})")
endif()
if(NOT out MATCHES "Test #1: cannot_run [.]+[*]*Skipped")
  list(APPEND faults "the test's line does not say Skipped")
endif()
if(NOT out MATCHES "The following tests did not run:[\r\n]+[ \t]*1 - cannot_run [(]Skipped[)]")
  list(APPEND faults "the summary does not list it as not run (Skipped)")
endif()
if(out MATCHES "cannot_run [.]+ *Passed")
  list(APPEND faults "ctest reports it as passed")
endif()
if(NOT out MATCHES "\n1: skipped: this build has nothing to run it on")
  list(APPEND faults "the reason is not shown")
endif()
if(faults)
  list(JOIN faults "; " faults)
  message(FATAL_ERROR "a test the build cannot run: ${faults}")
endif()
message(STATUS "ctest reports the test the build cannot run as skipped, with its reason")
