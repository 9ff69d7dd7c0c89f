// The benchmarks that a harness program times, one table per program,
// chosen when it is linked: table_harness.cpp for pelmora-bench,
// table_software.cpp for pelmora-bench-software, table_spoiled.cpp for the
// harness test's pelmora-bench-spoiled.
#pragma once

#include <vector>

#include "bench/copies.h"
#include "bench/report.h"

namespace table {

struct Benchmark {
    report::Work work;
    copies::Work copies;
    // Repetitions by default: enough that the 5th percentile is the tenth
    // (Dhrystone) or fifth (Whetstone) fastest, not the fastest alone.
    int repetitions;
    // The runs that each of N > 1 copies makes in one timed call, so that a
    // few milliseconds that one copy loses weigh little (one copy: one run).
    int runs_per_call;
    // The benchmark whose time this one's is compared with at the same
    // count, or null.
    const char* baseline;
};

const std::vector<Benchmark>& benchmarks();

} // namespace table
