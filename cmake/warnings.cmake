# The warnings every target of the project is held to, the program's and the
# host-side reference model's alike (warning-free under GCC and Clang).
set(PELMORA_WARNINGS -Wall -Wextra -Wpedantic)
