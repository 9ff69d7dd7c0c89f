# Shared part of the cross toolchains: the including file sets
# PELMORA_TRIPLET (Debian's name for the target), CMAKE_SYSTEM_PROCESSOR
# and PELMORA_QEMU (the qemu-user binary that runs the target's programs).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${PELMORA_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PELMORA_TRIPLET}-g++)

include(${CMAKE_CURRENT_LIST_DIR}/find_root.cmake)

# Tests, test discovery and the tests that start the program run the target's
# binaries under user-mode emulation, with the target's dynamic loader and
# libraries taken from the same tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${PELMORA_QEMU} -L /usr/${PELMORA_TRIPLET})
