// The harness's reporting: every row handed on to one of Google Benchmark's
// reporters with its counters made right, the figures that the summary
// needs gathered on the way, and the summary itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/statistics.h"

namespace report {

// What one run of a benchmark does in one copy, on the program's own scale:
// its Dhrystone passes, or its Whetstone passes times the thousands of
// Whetstone instructions in each; and the arithmetic its copies run in,
// named by a function compiled into them.
struct Work {
    const char* function;
    const char* unit;
    double per_run;
    const char* (*arithmetic)();
};

// One benchmark at one count of copies, as the harness registers it.
struct Row {
    std::string name; // BM_Dhrystone/copies:4
    const Work* work = nullptr;
    int copies = 1;
    int runs_per_call = 1;
    const Row* baseline = nullptr; // compared with, at the same count
    stats::Timing timing;          // the copies' own times over every timed call
    double sustained = 0;          // work per second under --sustained; 0: not measured
    double sustained_seconds = 0;
    bool failed = false;           // its copies failed: no further repetition runs
};

using Run = benchmark::BenchmarkReporter::Run;

// A repetition's label, after the unit: this key, then each copy's own
// milliseconds a call.
inline constexpr char copy_times_key[] = "copies' ms:";

// The timing counters of a set of calls, in percent. Every row carries
// them, with rate, copies and runs_per_call (the CSV reporter needs the same
// counters in every row).
void set_timing(benchmark::UserCounters& counters, const stats::Timing& t);

// The report of one row with its counters made right. Google Benchmark
// applies every statistic to the counters too, so the minimum of the
// repetitions' rates would be the slowest one's. A row's rate is instead
// every copy's work over the row's own time per call, where the row is a
// time (a repetition, the mean, median, minimum and 5th percentile), and
// absent where it is not; an aggregate row's other counters are the whole
// row's. A repetition keeps its copies' own times in its label, after the
// unit.
Run rerated(const Run& run, const Row& row);

// What the summary needs of one row, in seconds per call.
struct Figures {
    const Row* row = nullptr;
    std::int64_t repetitions = 0;
    double single = 0; // the one repetition, when there is no statistic
    double median = 0, min = 0, p5 = 0, slow = 0;
    bool has_statistics = false;

    // The time to quote: the 5th percentile, or the one repetition.
    double quoted() const { return has_statistics ? p5 : single; }
    // The work of every copy per second at that time.
    double rate() const { return row->copies * row->runs_per_call * row->work->per_run / quoted(); }
};

// Adds what one report of the row says to the figures.
void collect(std::vector<Figures>& figures, const Run& run, const Row& row);

// Hands every report on to one of Google Benchmark's own reporters, with the
// counters made right, keeps the figures, and notes whether its stream took
// everything.
class Rated : public benchmark::BenchmarkReporter {
public:
    Rated(benchmark::BenchmarkReporter* to, const std::deque<Row>& rows) : to_(to), rows_(rows) {}

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    bool written() const { return written_; }
    const std::vector<Figures>& figures() const { return figures_; }

private:
    benchmark::BenchmarkReporter* to_;
    const std::deque<Row>& rows_;
    std::vector<Figures> figures_;
    bool written_ = true;
};

// Google Benchmark's reporter for --benchmark_out_format (json, console or
// csv), or null.
std::unique_ptr<benchmark::BenchmarkReporter> file_reporter_for(const std::string& format);

// What the harness saw of the host besides the copies.
struct Host {
    std::vector<double> gauge_samples; // the reference loop's, in seconds
    bool steal_known = false;
    double steal = 0; // the steal share over the processors the copies ran on
};

// The contention verdict: the rows and processors whose copies were off
// their processor more than stats::off_processor_above, and the steal time.
struct Verdict {
    std::vector<std::string> rows;
    std::vector<stats::ProcessorShare> processors; // above the threshold
    std::vector<int> ran_on;                      // every processor the copies ran on
    bool steal = false;
    bool contended = false;
};
Verdict verdict(const std::vector<Figures>& figures, const Host& host);

// After the results: the figure to quote for each row, the scaling of the
// copies, their overlap and off-processor share, the ratio to sustained
// throughput, each row's ratio to its baseline, and the verdict.
void print_summary(std::FILE* to, const std::vector<Figures>& figures, const Host& host);

} // namespace report
