# Shared part of the cross toolchains: the including file sets
# PELMORA_TRIPLET (Debian's name for the target), CMAKE_SYSTEM_PROCESSOR
# and PELMORA_QEMU (the qemu-user binary that runs the target's programs).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${PELMORA_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PELMORA_TRIPLET}-g++)

# Debian's cross packages put the target's libraries and headers here.
set(CMAKE_FIND_ROOT_PATH /usr/${PELMORA_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests, test discovery and the tests that start the program run the target's
# binaries under user-mode emulation, with the target's dynamic loader and
# libraries taken from the same tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${PELMORA_QEMU} -L /usr/${PELMORA_TRIPLET})
