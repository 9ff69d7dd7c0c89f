# What arithmetic object files really contain. A build that asks for double
# or software extended can still end up with long double somewhere (a
# literal with an L, a misspelt definition), and the values stay the same,
# so no test of bits sees it; the instructions and runtime calls show it.
#
# Fails on
#   - quadruple or double-double operations, anywhere: the runtime calls
#     (__addtf3, __multf3, __divtf3, __extenddftf2, ..., the kf forms of
#     POWER, __gcc_q* of IBM double-double) that nm lists as undefined, and
#     IBM Z's own extended instructions (axbr, mxbr, dxbr, lxdbr, ...);
#   - x87 instructions in x86-64 code, unless the arithmetic is x87. (On
#     32-bit x86 float and double themselves are done on x87, so there an
#     x87 instruction does not mark ext.)
# The tools are the target's own (CMAKE_NM, CMAKE_OBJDUMP, which CMake sets
# from the toolchain): GNU binutils, or LLVM's llvm-nm and llvm-objdump for
# wasm objects.
#
# As a script:
#   cmake -DNM=<nm> -DOBJDUMP=<objdump> -DARITHMETIC=x87|double|software
#         -P arithmetic_scan.cmake -- <object>...
# From a CMakeLists.txt, after include():
#   pelmora_add_arithmetic_scan(<test> ARITHMETIC <arithmetic> TARGETS <target>...
#                               [PROPERTIES <test properties>...])
# adds a test that scans every object file of the targets.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(pelmora_arithmetic_scan_script ${CMAKE_CURRENT_LIST_FILE})

  function(pelmora_add_arithmetic_scan name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "ARITHMETIC" "TARGETS;PROPERTIES")
    if(NOT arg_ARITHMETIC OR NOT arg_TARGETS)
      message(FATAL_ERROR "pelmora_add_arithmetic_scan(${name}) needs ARITHMETIC and TARGETS")
    endif()
    set(objects)
    foreach(target IN LISTS arg_TARGETS)
      list(APPEND objects "$<TARGET_OBJECTS:${target}>")
    endforeach()
    add_test(NAME ${name}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP} -DARITHMETIC=${arg_ARITHMETIC}
              -P ${pelmora_arithmetic_scan_script} -- ${objects}
      COMMAND_EXPAND_LISTS)
    if(arg_PROPERTIES)
      set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
    endif()
  endfunction()
  return()
endif()

# ---- The scan ----------------------------------------------------------------

foreach(tool NM OBJDUMP)
  if(NOT ${tool} OR NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "arithmetic scan: no ${tool} ('${${tool}}')")
  endif()
endforeach()
if(NOT ARITHMETIC MATCHES "^(x87|double|software)$")
  message(FATAL_ERROR "arithmetic scan: ARITHMETIC must be x87, double or software, not '${ARITHMETIC}'")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/script_arguments.cmake)
pelmora_script_arguments(objects)
if(NOT objects)
  message(FATAL_ERROR "arithmetic scan: no object files given")
endif()

# Runtime calls of binary128 (tf), POWER's IEEE binary128 (kf) and IBM
# double-double (__gcc_q*), with the leading underscore of some object formats.
set(quad_call "^_?__((add|sub|mul|div|neg|eq|ne|lt|le|gt|ge|unord|cmp)[tk]f[0-9]|extend[sdhx]f[tk]f2|trunc[tk]f[sdhx]f2|fix(uns)?[tk]f[sdt]i|float(un)?[sdt]i[tk]f|gcc_[a-z]*q[a-z]*)$")
# IBM Z's extended BFP mnemonics all hold an x before their closing b, br or
# bra (axbr, mxbr, dxbr, lxdbr, ldxbr, cfxbr, sqxbr, tcxb, wfaxb, ...).
set(s390_extended "^[a-z]*x[a-z]*br?a?$")
# Every x87 mnemonic starts with f; "fs" is a segment prefix, not one.
set(x87_mnemonic "^f[a-z0-9]+$")

set(found)
foreach(object IN LISTS objects)
  if(NOT EXISTS "${object}")
    message(FATAL_ERROR "arithmetic scan: no object file ${object}")
  endif()
  get_filename_component(short "${object}" NAME)

  execute_process(COMMAND ${NM} -u "${object}" RESULT_VARIABLE status OUTPUT_VARIABLE symbols ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "arithmetic scan: ${NM} -u ${object} failed: ${error}")
  endif()
  string(REGEX MATCHALL "[^\n]+" symbol_lines "${symbols}")
  foreach(line IN LISTS symbol_lines)
    string(REGEX REPLACE "^.*[ \t]" "" symbol "${line}")
    if(symbol MATCHES "${quad_call}")
      list(APPEND found "${short}: quadruple or double-double operation: calls ${symbol}")
    endif()
  endforeach()

  # The format decides what else to look at. (LLVM 14's objdump names the
  # format of an object from a newer Emscripten and then gives up on the
  # rest; the name is all that is needed of it, since wasm has neither x87
  # nor IBM Z's instructions.)
  execute_process(COMMAND ${OBJDUMP} -f "${object}" RESULT_VARIABLE status OUTPUT_VARIABLE header ERROR_VARIABLE error)
  if(NOT header MATCHES "file format ")
    message(FATAL_ERROR "arithmetic scan: ${OBJDUMP} -f ${object} names no format: ${error}")
  endif()
  set(check_x87 OFF)
  set(check_s390 OFF)
  if(header MATCHES "file format [a-z0-9]*-x86-64" AND NOT ARITHMETIC STREQUAL "x87")
    set(check_x87 ON)
  elseif(header MATCHES "file format [a-z0-9]*-s390")
    set(check_s390 ON)
  endif()
  if(NOT check_x87 AND NOT check_s390)
    continue()
  endif()

  execute_process(COMMAND ${OBJDUMP} -d -C "${object}" RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "arithmetic scan: ${OBJDUMP} -d ${object} failed: ${error}")
  endif()
  # Square brackets and semicolons would upset CMake's lists.
  string(REGEX REPLACE "[][;]" "_" listing "${listing}")
  string(REGEX MATCHALL "[^\n]+" listing_lines "${listing}")
  set(function "?")
  foreach(line IN LISTS listing_lines)
    if(line MATCHES "^[0-9a-f]+ <(.*)>:$")
      set(function "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ *[0-9a-f]+:\t[0-9a-f ]+\t([a-z][a-z0-9.]*)")
      set(mnemonic "${CMAKE_MATCH_1}")
      if(check_s390 AND mnemonic MATCHES "${s390_extended}")
        list(APPEND found "${short}, ${function}: quadruple or double-double operation: ${mnemonic}")
      elseif(check_x87 AND mnemonic MATCHES "${x87_mnemonic}" AND NOT mnemonic STREQUAL "fs")
        list(APPEND found "${short}, ${function}: x87 instruction in a ${ARITHMETIC} build: ${mnemonic}")
      endif()
    endif()
  endforeach()
endforeach()

list(LENGTH objects count)
if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n" found)
  # Not message(FATAL_ERROR), which would wrap the lines.
  message("arithmetic scan of ${count} object files:\n${found}")
  message(FATAL_ERROR "arithmetic scan: wider or stray arithmetic found")
endif()
message(STATUS "arithmetic scan: ${count} object files, ${ARITHMETIC} arithmetic, nothing wider")
