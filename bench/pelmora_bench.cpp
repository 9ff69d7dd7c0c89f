// pelmora-bench: times whole runs of the benchmarks in its table (linked in:
// bench/table.h), the same work that pelmora-companion times, with Google
// Benchmark's repetitions and statistics, in one copy and in as many copies
// at once as the process has processors; checks after every call that each
// copy computed what it must, and tells which figure to quote, how the
// copies scale, how much processor time they got, and whether the host was
// contended meanwhile.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>

#include <benchmark/benchmark.h>

#include "bench/copies.h"
#include "bench/flags.h"
#include "bench/gauge.h"
#include "bench/report.h"
#include "bench/statistics.h"
#include "bench/table.h"

namespace {

// Everything the benchmarks change while they run, handed to each of them
// when it is registered.
struct Harness {
    flags::Options options;
    std::deque<report::Row> rows; // one per benchmark and count; stable addresses
    bool copy_failed = false;     // a copy left a wrong state, crashed or hung
};

void fail(benchmark::State& state, Harness& harness, report::Row& row, const std::string& error)
{
    state.SkipWithError(error.c_str());
    harness.copy_failed = true;
    row.failed = true;
}

// One repetition: the copies (started and warmed on the row's first
// repetition) make each timed call together, each timed on its own. A
// row carries the same counters as every other (report::set_timing).
void run(benchmark::State& state, Harness* harness, report::Row* row, const table::Benchmark* b)
{
    if (row->failed) {
        state.SkipWithError("not run: its copies failed in an earlier repetition");
        return;
    }
    if (!copies::running(b->copies, row->copies, row->runs_per_call)) {
        const std::string error =
            copies::start(b->copies, row->copies, row->runs_per_call, harness->options.copy_time_limit);
        if (!error.empty()) {
            fail(state, *harness, *row, error);
            return;
        }
    }
    stats::Timing repetition;
    std::int64_t runs = row->runs_per_call;
    double seconds = 0;
    std::vector<double> copy_seconds(static_cast<std::size_t>(row->copies));
    for (auto _ : state) {
        const copies::Call call = copies::call_once();
        if (!call.error.empty()) {
            fail(state, *harness, *row, call.error);
            break;
        }
        stats::add_call(repetition, call.copies);
        stats::add_call(row->timing, call.copies);
        runs = *std::min_element(call.runs.begin(), call.runs.end());
        for (std::size_t i = 0; i < copy_seconds.size(); ++i)
            copy_seconds[i] += call.copies[i].end - call.copies[i].start;
        const double own = stats::own_time(call.copies);
        seconds += own;
        state.SetIterationTime(own);
    }
    // Outside the timed calls, so it costs the measurement nothing.
    gauge::sample();
    if (row->failed)
        return;
    // The runs that the copies made, not those asked for.
    state.counters["rate"] = benchmark::Counter(static_cast<double>(state.iterations()) * row->copies *
                                                static_cast<double>(runs) * row->work->per_run / seconds);
    state.counters["copies"] = benchmark::Counter(row->copies);
    state.counters["runs_per_call"] = benchmark::Counter(static_cast<double>(runs));
    report::set_timing(state.counters, repetition);
    // Each copy's own time a call, for the picture: one slow copy stands
    // out among them.
    std::string label = report::copy_times_key;
    for (const double s : copy_seconds) {
        char ms[32];
        std::snprintf(ms, sizeof ms, " %.4f", 1e3 * s / static_cast<double>(state.iterations()));
        label += ms;
    }
    state.SetLabel(label);
}

// The processors that this process may run on.
int usable_processors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(CPU_COUNT(&set), 1);
}

// The defaults hold only where the user gave no flag of their own: single
// calls (the fast end of many of them is what repeats from run to run on a
// shared host), repeated as the benchmark says, in milliseconds, showing
// only the statistics (--benchmark_out keeps every repetition).
void configure(benchmark::internal::Benchmark* b, const table::Benchmark& bench, const flags::Options& o)
{
    b->UseManualTime();
    if (!o.min_time)
        b->Iterations(1);
    if (!o.repetitions)
        b->Repetitions(bench.repetitions);
    if (!o.time_unit)
        b->Unit(benchmark::kMillisecond);
    if (!o.aggregates_only)
        b->DisplayAggregatesOnly(true);
    b->ComputeStatistics("min", stats::minimum)
        ->ComputeStatistics("p5", stats::fifth_percentile)
        ->ComputeStatistics("slow_share", stats::slow_share, benchmark::kPercentage);
}

// One row per benchmark and count, each with its baseline at the same count.
void register_rows(Harness& harness)
{
    for (const table::Benchmark& b : table::benchmarks())
        for (const int n : harness.options.counts) {
            report::Row& row = harness.rows.emplace_back();
            row.name = b.work.function + std::string("/copies:") + std::to_string(n);
            row.work = &b.work;
            row.copies = n;
            row.runs_per_call = n > 1 ? b.runs_per_call : 1;
        }
    std::size_t i = 0;
    for (const table::Benchmark& b : table::benchmarks())
        for (std::size_t c = 0; c < harness.options.counts.size(); ++c, ++i) {
            report::Row& row = harness.rows[i];
            for (const report::Row& other : harness.rows)
                if (b.baseline != nullptr && std::string_view(other.work->function) == b.baseline &&
                    other.copies == row.copies)
                    row.baseline = &other;
            configure(benchmark::RegisterBenchmark(row.name.c_str(), run, &harness, &row, &b), b, harness.options);
        }
}

const table::Benchmark* benchmark_of(const report::Row& row)
{
    for (const table::Benchmark& b : table::benchmarks())
        if (&b.work == row.work)
            return &b;
    return nullptr;
}

// --sustained: each row that ran, its copies running on for that long; the
// copies' whole runs per second, each over its own time.
std::string measure_sustained(Harness& harness, const std::vector<report::Figures>& figures)
{
    const double seconds = harness.options.sustained;
    for (report::Row& row : harness.rows) {
        if (std::none_of(figures.begin(), figures.end(), [&row](const report::Figures& f) { return f.row == &row; }))
            continue;
        const table::Benchmark* b = benchmark_of(row);
        if (std::string error = copies::start(b->copies, row.copies, 1, harness.options.copy_time_limit);
            !error.empty())
            return row.name + " sustained: " + error;
        const copies::Call call = copies::sustain(seconds);
        if (!call.error.empty())
            return row.name + " sustained: " + call.error;
        row.sustained = stats::runs_per_second(call.copies, call.runs) * row.work->per_run;
        row.sustained_seconds = seconds;
    }
    return copies::stop();
}

std::optional<std::string> read_proc_stat()
{
    std::ifstream in("/proc/stat");
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void print_usage(int processors)
{
    std::printf(
        "pelmora-bench: times whole Dhrystone and Whetstone runs, in one copy and in many\n"
        "copies at once, each copy a process of its own.\n"
        "\n"
        "Defaults (a flag of Google Benchmark's replaces its default):\n"
        "  repetitions of one call each, wall-clock, in milliseconds:\n   ");
    for (const table::Benchmark& b : table::benchmarks())
        std::printf(" %s %d", b.work.function, b.repetitions);
    std::printf(
        ";\n  only the statistics shown (--benchmark_out keeps every one);\n"
        "  copies: 1 and %d (the processors this process may use); with more than one copy\n"
        "  a call is",
        processors);
    for (const table::Benchmark& b : table::benchmarks())
        std::printf(" %d run%s of %s,", b.runs_per_call, b.runs_per_call == 1 ? "" : "s", b.work.function);
    std::printf(
        " in each copy.\n"
        "\n"
        "Statistics of each row, beside the mean, median, stddev and cv:\n"
        "  min         the fastest repetition\n"
        "  p5          the 5th percentile, nearest rank: the ceil(n/20)-th fastest\n"
        "              repetition. Quote the rate at this time.\n"
        "  slow_share  the share of repetitions slower than %.1f x the minimum\n"
        "Counters of every row:\n"
        "  rate               each copy's work over its own time, added up\n"
        "                     (Dhrystones/s or KWips)\n"
        "  copies, runs_per_call\n"
        "  overlap_pct        the share of the worst call's span in which every copy\n"
        "                     ran (below %.0f%%: the copies did not run together)\n"
        "  off_cpu_pct        1 - processor time / wall time over every copy and call\n"
        "  off_cpu_worst_pct  the same of the worst copy in its worst call\n"
        "  After the results: the rate to quote for each count, how many times one\n"
        "  copy's rate the copies reach and what share of N that is, and the verdict:\n"
        "  contended when a row's copies, the copies on one processor, or the steal\n"
        "  time in /proc/stat were off the processor more than %.0f%% of the time.\n"
        "\n"
        "Flags of the harness:\n"
        "  --copies=N[,N...]       the counts of copies to run, from 1 to %d\n"
        "                          (BM_Dhrystone/copies:N); default 1,%d\n"
        "  --copy_time_limit=S     a copy whose call has not finished within S seconds\n"
        "                          counts as hung (default %g; above %g, at most %g)\n"
        "  --sustained=S           afterwards, each row's copies run on for S seconds;\n"
        "                          the summary gives the quoted rate's ratio to their\n"
        "                          whole runs per second (off unless given)\n"
        "  --help                  this text, then Google Benchmark's flags\n"
        "\n"
        "Exit status:\n"
        "  0  everything ran, every copy's state was right, the output was written\n"
        "  1  a copy left a wrong state, crashed or hung (the error names the copy);\n"
        "     a filter matched nothing; standard output or the --benchmark_out file\n"
        "     could not be written\n"
        "  2  an unknown or malformed argument\n"
        "\n"
        "Google Benchmark's flags:\n",
        stats::slow_factor, 100 * stats::overlap_at_least, 100 * stats::off_processor_above, flags::max_copies,
        processors, flags::Options{}.copy_time_limit, flags::time_limit_above, flags::time_limit_at_most);
}

} // namespace

int main(int argc, char** argv)
{
    const int processors = usable_processors();
    const flags::Parsed parsed = flags::parse(std::vector<std::string>(argv, argv + argc), processors);
    if (!parsed.options) {
        std::fprintf(stderr, "pelmora-bench: %s\n", parsed.message.c_str());
        return 2;
    }
    Harness harness{*parsed.options, {}, false};
    const flags::Options& options = harness.options;
    if (options.help) {
        print_usage(processors);
        std::fflush(stdout);
    }
    std::vector<std::string> rest = options.rest;
    std::vector<char*> args;
    for (std::string& arg : rest)
        args.push_back(arg.data());
    args.push_back(nullptr);
    int count = static_cast<int>(rest.size());

    register_rows(harness);

    // Prints Google Benchmark's flags and exits 0 on --help.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;
    benchmark::AddCustomContext("arithmetic", table::benchmarks().front().work.arithmetic());

    report::Rated display(benchmark::CreateDefaultDisplayReporter(), harness.rows);
    std::unique_ptr<benchmark::BenchmarkReporter> file_format;
    std::optional<report::Rated> file;
    if (!options.out.empty()) {
        file_format = report::file_reporter_for(options.out_format);
        if (!file_format) {
            std::fprintf(stderr, "pelmora-bench: unknown --benchmark_out_format '%s' (json, console or csv)\n",
                         options.out_format.c_str());
            return 2;
        }
        file.emplace(file_format.get(), harness.rows);
    }
    const std::optional<std::string> stat_before = read_proc_stat();
    const std::size_t matched = file ? benchmark::RunSpecifiedBenchmarks(&display, &*file)
                                     : benchmark::RunSpecifiedBenchmarks(&display);
    const std::optional<std::string> stat_after = read_proc_stat();
    // The last row's copies.
    if (const std::string error = copies::stop(); !error.empty()) {
        std::fprintf(stderr, "pelmora-bench: %s\n", error.c_str());
        harness.copy_failed = true;
    }
    if (options.sustained > 0 && !harness.copy_failed)
        if (const std::string error = measure_sustained(harness, display.figures()); !error.empty()) {
            std::fprintf(stderr, "pelmora-bench: %s\n", error.c_str());
            harness.copy_failed = true;
        }
    benchmark::Shutdown();

    report::Host host;
    host.gauge_samples = gauge::samples();
    if (stat_before && stat_after) {
        const report::Verdict v = report::verdict(display.figures(), host);
        host.steal_known = true;
        host.steal = stats::steal_share(stats::parse_proc_stat(*stat_before), stats::parse_proc_stat(*stat_after),
                                        v.ran_on);
    }
    // JSON and CSV on standard output stay machine-readable.
    report::print_summary(options.format == "console" ? stdout : stderr, display.figures(), host);

    int status = harness.copy_failed ? 1 : 0;
    if (matched == 0)
        status = 1;
    std::cout.flush();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout || !display.written()) {
        std::fprintf(stderr, "pelmora-bench: could not write the results to standard output\n");
        status = 1;
    }
    if (file && !file->written()) {
        std::fprintf(stderr, "pelmora-bench: could not write the results to %s\n", options.out.c_str());
        status = 1;
    }
    return status;
}
