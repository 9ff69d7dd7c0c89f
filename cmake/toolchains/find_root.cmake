# Where a cross toolchain finds the target's libraries and headers: Debian's
# cross packages put them under /usr/PELMORA_TRIPLET (set by the including
# file); the build machine's programs are found as they are.
set(CMAKE_FIND_ROOT_PATH /usr/${PELMORA_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
