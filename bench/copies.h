// Copies of one benchmark's work, each in a process of its own, released
// together for every timed call.
//
// The benchmarks keep their state in module-level variables, one set per
// process as the original had one per machine; threads would share it and
// change the work. So each copy is a child process. It is started once per
// benchmark and warmed by one untimed call, so that neither its start nor
// its copy-on-write faults fall in a timed call. Then, for each timed call,
// every copy waits on a flag in shared memory, and the harness raises it:
// each copy records its own start and end there, and the call's time runs
// from the release to the latest end, so the harness's own wake-up is not
// timed. After every call each copy checks the state it left.
//
// One set of copies runs at a time. POSIX and Linux only (fork, a shared
// mapping, futexes).
#pragma once

#include <string>

namespace copies {

struct Work {
    void (*call)();
    // Empty when the state after a call is right; otherwise what differs.
    std::string (*check)();
};

// Starts `count` copies of the work, each warmed by one call whose state it
// checks, replacing any copies still running. A copy that has not finished
// a call within `limit_seconds` counts as hung. Empty on success; otherwise
// what went wrong, naming the copy, and no copy is left running.
std::string start(const Work& work, int count, double limit_seconds);

// The copies that run now are of this work and count.
bool running(const Work& work, int count);

// One timed call in every copy at once: the seconds from the release to the
// latest end, or, when a copy left a wrong state, crashed or hung, what went
// wrong, naming the copy (and then no copy is left running).
struct Call {
    double seconds;
    std::string error;
};
Call call_once();

// Ends the copies (if any) and waits for them. Empty on success.
std::string stop();

// Inside a copy, its index (0 to count - 1) and the count; -1 and 0 in the
// harness itself.
int this_copy();
int count();

} // namespace copies
