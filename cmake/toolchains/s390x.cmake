# IBM Z: big-endian; long double is IEEE quadruple.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(PELMORA_TRIPLET s390x-linux-gnu)
set(PELMORA_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
