# WebAssembly with Debian's Emscripten (package emscripten): long double is
# IEEE quadruple in software, so the default arithmetic is double. The
# program and the tests run under node, as qemu-user runs the other cross
# targets' programs; the page's build (web/) takes the same compiler.
set(PELMORA_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Emscripten's own directory")
set(PELMORA_NODE /usr/bin/node CACHE FILEPATH "node, which runs the target's programs")

# The loader of this Emscripten fetches the .wasm file with fetch() when
# there is one, which in node fails on a file path; without it the loader
# reads the file.
set(CMAKE_CROSSCOMPILING_EMULATOR ${PELMORA_NODE} --no-experimental-fetch)
include(${PELMORA_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# LLVM's nm and objdump, which read WebAssembly objects (the arithmetic scan
# lists their symbols). Emscripten needs Debian's llvm-14, whose tools have
# plain names only where the llvm package is installed too; a plain nm found
# on the path is GNU's, which cannot read them.
find_program(CMAKE_NM NAMES llvm-nm llvm-nm-14 HINTS /usr/lib/llvm-14/bin NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(CMAKE_OBJDUMP NAMES llvm-objdump llvm-objdump-14 HINTS /usr/lib/llvm-14/bin NO_CMAKE_FIND_ROOT_PATH
             REQUIRED)

# Emscripten's optimiser at link time is a node script that finds its
# modules (acorn) only among Debian's node modules.
set(pelmora_node_path NODE_PATH=/usr/share/nodejs)
set(ENV{NODE_PATH} /usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env ${pelmora_node_path})
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env ${pelmora_node_path})

# Programs for node: the real file system, linked in even where a program
# opens no file, so that standard output is the real one and a failed write
# fails (the tests also read the model's table and write files of their
# own); and main's status as the process's status. The page's build sets
# its own environment over these.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-sNODERAWFS=1 -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=1")
