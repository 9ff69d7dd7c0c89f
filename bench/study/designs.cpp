// A study tool beside the harness, not part of the product.
// pelmora-bench-designs: measures the ways of timing N copies at once side
// by side, interleaved in one process, so that the harness's choice can be
// checked on any host:
//   span      a call lasts from the release to the last copy's end, one run
//   own       each copy's own time, the rate adding each copy's work over it
//   own xK    the same with K runs a call
//   window    every copy runs on for S seconds; whole runs over each copy's time
// For each design and round: the rate at the 5th-percentile call, the worst
// overlap, and the off-processor share; then each design's spread over the
// rounds (max / min - 1).
//
//   pelmora-bench-designs [dhrystone|whetstone] [ROUNDS [CALLS [K [SECONDS]]]]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <sched.h>

#include "bench/copies.h"
#include "bench/statistics.h"
#include "bench/table.h"

namespace {

struct Design {
    std::string name;
    std::vector<double> rates; // one per round
    double worst_overlap = 1, off = 0;
};

int processors()
{
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(CPU_COUNT(&set), 1) : 1;
}

double spread(const std::vector<double>& v)
{
    return *std::max_element(v.begin(), v.end()) / *std::min_element(v.begin(), v.end()) - 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view which = argc > 1 ? argv[1] : "dhrystone";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int calls = argc > 3 ? std::atoi(argv[3]) : 200;
    const int k = argc > 4 ? std::atoi(argv[4]) : table::benchmarks().front().runs_per_call;
    const double seconds = argc > 5 ? std::atof(argv[5]) : 5;
    const method::Benchmark& b = table::benchmarks()[which == "whetstone" ? 1 : 0];
    const int n = processors();
    const double work = n * b.per_run;
    std::vector<Design> designs(4);
    designs[0].name = "span, 1 run";
    designs[1].name = "own, 1 run";
    designs[2].name = "own, " + std::to_string(k) + " runs";
    designs[3].name = "window " + std::to_string(seconds).substr(0, 4) + " s";
    std::printf("%s, %d copies, %d calls a design and round, %d rounds\n", b.name, n, calls, rounds);
    for (int r = 0; r < rounds; ++r) {
        for (const int runs : {1, k}) {
            if (const std::string e = copies::start(copies::Work{b.call, b.check}, n, runs, 60); !e.empty()) {
                std::fprintf(stderr, "%s\n", e.c_str());
                return 1;
            }
            std::vector<double> span, own;
            stats::Timing t;
            // As many runs in each design: fewer calls of more runs.
            for (int c = 0; c < calls / runs; ++c) {
                const copies::Call call = copies::call_once();
                if (!call.error.empty()) {
                    std::fprintf(stderr, "%s\n", call.error.c_str());
                    return 1;
                }
                double last = 0;
                for (const stats::CopyCall& cc : call.copies)
                    last = std::max(last, cc.end);
                span.push_back(last / runs);
                own.push_back(stats::own_time(call.copies) / runs);
                stats::add_call(t, call.copies);
            }
            for (Design* d : runs == 1 ? std::vector<Design*>{&designs[0], &designs[1]}
                                       : std::vector<Design*>{&designs[2]}) {
                d->rates.push_back(work / stats::fifth_percentile(d == &designs[0] ? span : own));
                d->worst_overlap = std::min(d->worst_overlap, t.worst_overlap);
                d->off = std::max(d->off, stats::off_processor(t));
            }
        }
        if (const std::string e = copies::start(copies::Work{b.call, b.check}, n, 1, 60); !e.empty())
            return 1;
        const copies::Call call = copies::sustain(seconds);
        if (!call.error.empty())
            return 1;
        designs[3].rates.push_back(stats::runs_per_second(call.copies, call.runs) * b.per_run);
        designs[3].worst_overlap = std::min(designs[3].worst_overlap, stats::overlap(call.copies));
        designs[3].off = std::max(designs[3].off, stats::off_processor(call.copies));
        copies::stop();
    }
    for (const Design& d : designs) {
        std::printf("%-16s spread %5.2f%%  worst overlap %5.1f%%  off the processor at most %5.2f%%  rates", d.name.c_str(),
                    100 * spread(d.rates), 100 * d.worst_overlap, 100 * d.off);
        for (const double rate : d.rates)
            std::printf(" %.4g", rate);
        std::printf(" %s\n", b.unit);
    }
    return 0;
}
