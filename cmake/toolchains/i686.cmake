# 32-bit x86: long double is x87 extended, as on x86-64; no 128-bit integers.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PELMORA_TRIPLET i686-linux-gnu)
set(PELMORA_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# Linked statically: under qemu-i386 the child of fork() in a dynamically
# linked program hangs before it returns (one program test forks).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
