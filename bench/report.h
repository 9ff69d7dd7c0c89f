// The harness's reporting: every row handed on to one of Google Benchmark's
// reporters with its counters made right, each row's statistics kept on the
// way, and the summary.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/method.h"
#include "bench/statistics.h"

namespace report {

using Run = benchmark::BenchmarkReporter::Run;

// A repetition's label, after the unit: this key, then each copy's own
// milliseconds a call.
inline constexpr char copy_times_key[] = "copies' ms:";

// The timing counters of a set of calls, in percent. Every row carries
// them, with rate, copies and runs_per_call (the CSV reporter needs the same
// counters in every row).
void set_timing(benchmark::UserCounters& counters, const stats::Timing& t);

// The steadiness counters, from the row's repetitions and reference so far:
// its reference in microseconds (the median of its samples) and how far
// apart its odd and even repetitions' 5th percentiles are, in percent.
void set_steadiness(benchmark::UserCounters& counters, const method::Row& row);

// The report of one row with its counters made right. Google Benchmark
// applies every statistic to the counters too, so the minimum of the
// repetitions' rates would be the slowest one's. A row's rate is instead
// every copy's work over the row's own time per call, where the report is a
// time (a repetition, or a statistic that is a time), and absent where it
// is not; an aggregate's other counters are the whole row's. A repetition
// keeps its copies' own times in its label, after the unit.
Run rerated(const Run& run, const method::Row& row);

// Keeps in the row what one report of it says: its repetitions' time, or
// one of its statistics.
void collect(method::Row& row, const Run& run);

// Hands every report on to one of Google Benchmark's own reporters, with the
// counters made right, keeps the statistics in the rows, and notes whether
// its stream took everything.
class Rated : public benchmark::BenchmarkReporter {
public:
    Rated(benchmark::BenchmarkReporter* to, std::vector<method::Row>& rows, bool keeps)
        : to_(to), rows_(rows), keeps_(keeps)
    {
    }

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    bool written() const { return written_; }

private:
    benchmark::BenchmarkReporter* to_;
    std::vector<method::Row>& rows_;
    bool keeps_; // the one reporter that keeps the statistics in the rows
    bool written_ = true;
};

// Google Benchmark's reporter for --benchmark_out_format (json, console or
// csv), or null.
std::unique_ptr<benchmark::BenchmarkReporter> file_reporter_for(const std::string& format);

// The rows that have a time to quote, in their order.
std::vector<const method::Row*> reported(const std::vector<method::Row>& rows);

// After the results: the figure to quote for each row, the scaling of the
// copies, their overlap and off-processor share, the ratio to sustained
// throughput, each row's ratio to its baseline, and the verdict. `rows` are
// those with a time to quote.
void print_summary(std::FILE* to, const std::vector<const method::Row*>& rows, const method::Host& host,
                   const method::Verdict& verdict);

} // namespace report
