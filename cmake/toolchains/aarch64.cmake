# 64-bit Arm: long double is IEEE quadruple.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PELMORA_TRIPLET aarch64-linux-gnu)
set(PELMORA_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
