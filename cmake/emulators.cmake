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
    # The build's Wine server stops after the last test that uses it: told
    # to end (if it has not already ended by itself), then waited for.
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
