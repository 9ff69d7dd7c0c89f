// The harness's reporting: every row handed on to one of Google Benchmark's
// reporters with its rate made right, the figures that the summary needs
// gathered on the way, and the summary itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace report {

// What one call of a benchmark does in one copy, on the program's own scale:
// its Dhrystone passes, or its Whetstone passes times the thousands of
// Whetstone instructions in each.
struct Work {
    const char* function;
    const char* unit;
    double per_run;
    const char* arithmetic;
};

// What the summary needs of one benchmark at one count of copies, in
// seconds per call.
struct Figures {
    std::string function;
    int copies = 1;
    const Work* work = nullptr;
    std::int64_t repetitions = 0;
    double single = 0; // the one repetition, when there is no statistic
    double median = 0, min = 0, p5 = 0, slow = 0;
    bool has_statistics = false;

    // The time to quote: the 5th percentile, or the one repetition.
    double quoted() const { return has_statistics ? p5 : single; }
    // The work of every copy per second at that time.
    double rate() const { return copies * work->per_run / quoted(); }
};

using Run = benchmark::BenchmarkReporter::Run;

// The count in a row's name (BM_Dhrystone/copies:4), 1 where it has none.
int copies_of(const Run& run);

// The rows with their rates made right; the figures of the benchmarks among
// `works` are added to `figures`.
std::vector<Run> rated(const std::vector<Run>& runs, const std::vector<Work>& works, std::vector<Figures>& figures);

// Hands every report on to one of Google Benchmark's own reporters, with the
// rates made right, keeps the figures, and notes whether its stream took
// everything.
class Rated : public benchmark::BenchmarkReporter {
public:
    Rated(benchmark::BenchmarkReporter* to, const std::vector<Work>& works) : to_(to), works_(works) {}

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    bool written() const { return written_; }
    const std::vector<Figures>& figures() const { return figures_; }

private:
    benchmark::BenchmarkReporter* to_;
    const std::vector<Work>& works_;
    std::vector<Figures> figures_;
    bool written_ = true;
};

// Google Benchmark's reporter for --benchmark_out_format (json, console or
// csv), or null.
std::unique_ptr<benchmark::BenchmarkReporter> file_reporter_for(const std::string& format);

// After the results: the figure to quote for each benchmark and count, the
// scaling of the copies, the software arithmetic's ratio to the hardware's,
// and the gauge's verdict.
void print_summary(std::FILE* to, const std::vector<Figures>& figures, const std::vector<double>& gauge_samples,
                   const char* hardware_arithmetic);

} // namespace report
