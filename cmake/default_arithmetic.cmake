# The arithmetic each target takes when none is chosen, stated once. The
# build finds its own default by asking the target's compiler about its long
# double (CMakeLists.txt); every other test adapts to what was configured,
# so this one holds the two together: the build's default must be its
# target's, and an arithmetic that nobody chose must be that default. A
# chosen one (-DPELMORA_EXTENDED, as the -software presets and test-double
# do) is the builder's business, but the default beside it is still checked.
#
#   cmake -DTARGET=<the compiler's -dumpmachine> -DDEFAULT=<the build's default>
#         -DCONFIGURED=<PELMORA_EXTENDED> -DCHOSEN=ON|OFF -P default_arithmetic.cmake

# Debian's triplet for the target, and its default (the table in docs/arithmetic.md).
set(expected_defaults
  x86_64-linux-gnu x87
  i686-linux-gnu x87
  x86_64-w64-mingw32 x87
  aarch64-linux-gnu double
  arm-linux-gnueabihf double
  riscv64-linux-gnu double
  powerpc64le-linux-gnu double
  s390x-linux-gnu double
  wasm32-unknown-emscripten double)

foreach(variable TARGET DEFAULT CONFIGURED CHOSEN)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "default arithmetic: ${variable} not given")
  endif()
endforeach()

# Clang names a vendor that GCC leaves out (x86_64-pc-linux-gnu).
string(REGEX REPLACE "^([^-]+)-(pc|unknown)-([^-]+-[^-]+)$" "\\1-\\3" triplet "${TARGET}")

set(expected)
while(expected_defaults)
  list(POP_FRONT expected_defaults t arithmetic)
  if(t STREQUAL triplet)
    set(expected ${arithmetic})
  endif()
endwhile()
if(NOT expected)
  message(FATAL_ERROR "default arithmetic: no expected default for the target ${TARGET}; "
                      "state it in cmake/default_arithmetic.cmake (and the table in docs/arithmetic.md)")
endif()

set(faults)
if(NOT DEFAULT STREQUAL expected)
  list(APPEND faults "this build's default for ${triplet} is ${DEFAULT}, expected ${expected}")
endif()
if(NOT CHOSEN AND NOT CONFIGURED STREQUAL expected)
  list(APPEND faults "this build runs ${CONFIGURED}, which nobody chose, and ${triplet}'s default is ${expected}")
endif()
if(faults)
  list(JOIN faults "\n" faults)
  message("${faults}")
  message(FATAL_ERROR "default arithmetic: not the target's")
endif()
if(CHOSEN AND NOT CONFIGURED STREQUAL expected)
  message(STATUS "${triplet}: default ${expected}, as expected; this build runs ${CONFIGURED}, chosen")
else()
  message(STATUS "${triplet}: default ${expected}, as expected, and this build runs it")
endif()
