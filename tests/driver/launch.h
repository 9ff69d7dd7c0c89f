// Starts a program for the tests: extra environment variables, its three
// standard streams each from or to a file, a descriptor of the test's own, or
// nowhere, and its exit status back. One small file per platform carries it
// out (launch_posix.cpp, launch_windows.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace launch {

// The system's empty device, to read from or to write to.
extern const char* const null_device;

// One standard stream of the child. By default the null device; a path is
// opened for reading (stdin) or created empty for writing; fd >= 0 passes a
// descriptor of the caller's own instead; closed leaves the stream closed.
struct Stream {
    std::string path = null_device;
    int fd = -1;
    bool closed = false;
};

inline Stream file(std::string path)
{
    return {std::move(path), -1, false};
}

inline Stream descriptor(int fd)
{
    return {"", fd, false};
}

inline Stream closed()
{
    return {"", -1, true};
}

struct Variable {
    std::string name;
    std::string value;
};

struct Command {
    // The program (a path, or a name the system finds on its search path)
    // and its arguments.
    std::vector<std::string> argv;
    // Added to the caller's own environment, or replacing a variable of the
    // same name.
    std::vector<Variable> environment;
    Stream in;
    Stream out;
    Stream err;
};

// A started child: its process id, or its process handle.
using Child = std::intptr_t;

// Starts the command and returns at once; -1 when it could not be started.
Child start(const Command& command);

// Waits for the child to end: its exit status, or -1 when it did not exit
// (a signal ended it) or could not be waited for.
int wait(Child child);

// start() and wait() together.
inline int run(const Command& command)
{
    const Child child = start(command);
    return child == -1 ? -1 : wait(child);
}

} // namespace launch
