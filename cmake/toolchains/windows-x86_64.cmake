# 64-bit Windows: Debian's MinGW-w64 (posix thread model), its tests run
# under Wine. long double is x87 extended, as on x86-64 Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(PELMORA_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELMORA_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELMORA_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PELMORA_TRIPLET}-windres)

include(${CMAKE_CURRENT_LIST_DIR}/find_root.cmake)

# Linked statically, so that no MinGW runtime DLL has to be found on Wine's
# path; with no link time in the header, so that a build gives the same
# bytes whenever it is linked.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

# Wine with a prefix of this build's own (so builds and their tests never
# share a wineserver), no debug channels (the tests expect an empty standard
# error), and Wine's .NET and HTML add-ons turned off, so that creating the
# prefix never asks for them.
set(PELMORA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR
  env WINEPREFIX=${PELMORA_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  /usr/lib/wine/wine64)
# Stops this build's Wine server once its tests are over.
set(PELMORA_WINESERVER /usr/lib/wine/wineserver64)
