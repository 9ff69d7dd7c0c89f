# 64-bit POWER, little-endian: long double is IBM double-double.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(PELMORA_TRIPLET powerpc64le-linux-gnu)
set(PELMORA_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
