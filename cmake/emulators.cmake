# How a test that starts the program as a child reaches it: under qemu-user
# or node through the cross build's emulator, under Wine as a Windows
# process of its own, with a Wine prefix and server of this build's own.
#
# Sets PELMORA_TEST_EMULATOR: the command line (with a trailing space, or
# empty) that such a test puts before the program; PELMORA_TEST_PATH_PREFIX,
# what it puts before the program's path; and PELMORA_TEST_PROPERTIES,
# properties every test takes.
set(PELMORA_TEST_EMULATOR "")
set(PELMORA_TEST_PATH_PREFIX "")
set(PELMORA_TEST_PROPERTIES "")
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # The tests run inside Wine and start the program as Windows processes of
  # their own, by a path on Wine's drive for the root of the file system.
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
    # The build's Wine server starts before the first test that uses it,
    # with the prefix's own processes (services.exe and the rest), their
    # standard streams on the null device. Started by a test's own process
    # instead, they would inherit that test's output pipe and hold it open
    # for as long as other tests kept the server busy, so that ctest saw the
    # test end only when the server did, or timed it out (measured: 90 s
    # and more for tests that had ended in 5 s). Persistent, so that no gap
    # between tests ends it and the next test starts it again; after 300 s
    # without a test it ends by itself, should the stop below never run.
    add_test(NAME wine_server_start
      COMMAND sh -c "\"$0\" -k 2>/dev/null; \"$0\" -w; \"$0\" -p300 </dev/null >/dev/null 2>&1 && exec \"$@\" wineboot.exe </dev/null >/dev/null 2>&1"
              ${PELMORA_WINESERVER} ${CMAKE_CROSSCOMPILING_EMULATOR})
    pelmora_time_limit(start_limit 60)
    set_tests_properties(wine_server_start PROPERTIES
      ENVIRONMENT WINEPREFIX=${PELMORA_WINEPREFIX} FIXTURES_SETUP pelmora_wine TIMEOUT ${start_limit})
    # It stops after the last test that uses it: told to end, then waited
    # for.
    add_test(NAME wine_server_stop COMMAND sh -c "\"$0\" -k; \"$0\" -w" ${PELMORA_WINESERVER})
    set_tests_properties(wine_server_stop PROPERTIES
      ENVIRONMENT WINEPREFIX=${PELMORA_WINEPREFIX} FIXTURES_CLEANUP pelmora_wine TIMEOUT 30)
    set(PELMORA_TEST_PROPERTIES FIXTURES_REQUIRED pelmora_wine)
  endif()
elseif(CMAKE_CROSSCOMPILING)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " PELMORA_TEST_EMULATOR)
  if(PELMORA_TEST_EMULATOR)
    string(APPEND PELMORA_TEST_EMULATOR " ")
  endif()
endif()
