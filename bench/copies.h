// Copies of one benchmark's work, each in a process of its own, released
// together for every timed call.
//
// The benchmarks keep their state in module-level variables, one set per
// process as the original had one per machine; threads would share it and
// change the work. So each copy is a child process. It is started once per
// benchmark and warmed by one untimed call, so that neither its start nor
// its copy-on-write faults fall in a timed call. Each copy keeps to one
// processor of the harness's affinity set. For each timed call the harness
// wakes the copies and sleeps; the last copy to wake releases them all, and
// each copy records in shared memory its own start and end and the
// processor time it got in between, so that no wake-up is timed. After
// every call each copy checks the state it left; the last to finish wakes
// the harness, as does a copy's end (SIGCHLD), so that the harness takes
// none of the copies' processor time while they run.
//
// One set of copies runs at a time, from one thread. POSIX and Linux only
// (fork, a shared mapping, futexes, eventfd, signalfd).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/statistics.h"

namespace copies {

struct Work {
    void (*call)();
    // Empty when the state after a call is right; otherwise what differs.
    std::string (*check)();
};

// Starts `count` copies of the work, each making `runs_per_call` runs a
// call and warmed by one call whose state it checks, replacing any copies
// still running. A copy that has not finished a call within `limit_seconds`
// counts as hung. Empty on success; otherwise what went wrong, naming the
// copy, and no copy is left running.
std::string start(const Work& work, int count, int runs_per_call, double limit_seconds);

// The copies that run now are of this work, count and runs a call.
bool running(const Work& work, int count, int runs_per_call);

// One timed call in every copy at once: each copy's own times from the
// release and the runs it made, or, when a copy left a wrong state,
// crashed or hung, what went wrong, naming every such copy (and then no
// copy is left running).
struct Call {
    std::vector<stats::CopyCall> copies;
    std::vector<std::int64_t> runs;
    std::string error;
    double release = 0; // the release, in seconds on the steady clock
};
Call call_once();

// One call in which every copy makes whole runs, one after another, until
// `seconds` have passed since its own start.
Call sustain(double seconds);

// Ends the copies (if any) and waits for them. Empty on success.
std::string stop();

// Inside a copy, its index (0 to count - 1) and the count; -1 and 0 in the
// harness itself.
int this_copy();
int count();

// Inside a copy, the round of the call it makes now: 1 for its untimed
// first call.
std::uint32_t this_round();

} // namespace copies
