# 64-bit RISC-V: long double is IEEE quadruple.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(PELMORA_TRIPLET riscv64-linux-gnu)
set(PELMORA_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
