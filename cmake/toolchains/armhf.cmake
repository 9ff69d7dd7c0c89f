# 32-bit Arm, hard float: long double is double; no 128-bit integers.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(PELMORA_TRIPLET arm-linux-gnueabihf)
set(PELMORA_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
