// pelmora-bench: times whole runs of the benchmarks in its table (linked in:
// bench/table.h), the same work that pelmora-companion times, with Google
// Benchmark's repetitions and statistics, in one copy and in as many copies
// at once as the process has processors; checks after every call that each
// copy computed what it must, and tells which figure to quote, how the
// copies scale, how much processor time they got, and whether the run was
// quiet, contended or unsteady (bench/method.h).
#include <algorithm>
#include <chrono>
#include <cstdio>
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
    std::vector<method::Row> rows; // one per benchmark and count; they point into each other
    bool copy_failed = false;     // a copy left a wrong state, crashed or hung
};

void fail(benchmark::State& state, Harness& harness, method::Row& row, const std::string& error)
{
    state.SkipWithError(error.c_str());
    harness.copy_failed = true;
    row.failed = true;
}

// One repetition: the copies (started and warmed on the row's first
// repetition) make each timed call together, each timed on its own; then,
// untimed, one reference sample on one of their processors. A row carries
// the same counters as every other (report::set_timing, set_steadiness).
void run(benchmark::State& state, Harness* harness, method::Row* row)
{
    const copies::Work work{row->benchmark->call, row->benchmark->check};
    if (row->failed) {
        state.SkipWithError("not run: its copies failed in an earlier repetition");
        return;
    }
    if (!copies::running(work, row->count, row->runs_per_call)) {
        const std::string error =
            copies::start(work, row->count, row->runs_per_call, harness->options.copy_time_limit);
        if (!error.empty()) {
            fail(state, *harness, *row, error);
            return;
        }
    }
    stats::Timing repetition;
    std::int64_t runs = row->runs_per_call;
    double seconds = 0;
    std::vector<double> copy_seconds(static_cast<std::size_t>(row->count));
    std::vector<int> processors; // where the copies made the last call
    for (auto _ : state) {
        const copies::Call call = copies::call_once();
        if (!call.error.empty()) {
            fail(state, *harness, *row, call.error);
            break;
        }
        stats::add_call(repetition, call.copies);
        processors.clear();
        for (const stats::CopyCall& c : call.copies)
            processors.push_back(c.processor);
        stats::add_call(row->timing, call.copies);
        runs = *std::min_element(call.runs.begin(), call.runs.end());
        for (std::size_t i = 0; i < copy_seconds.size(); ++i)
            copy_seconds[i] += call.copies[i].end - call.copies[i].start;
        const double own = stats::own_time(call.copies);
        seconds += own;
        state.SetIterationTime(own);
    }
    if (row->failed)
        return;
    // The reference, outside the timed calls, on the processors that the
    // row's copies use, one after another from repetition to repetition.
    row->repetition_seconds.push_back(seconds / static_cast<double>(state.iterations()));
    if (!processors.empty())
        row->reference.push_back(gauge::sample_on(processors[row->reference.size() % processors.size()]));
    // The runs that the copies made, not those asked for.
    state.counters["rate"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                method::rate(*row->benchmark, row->count, static_cast<int>(runs), seconds));
    state.counters["copies"] = benchmark::Counter(row->count);
    state.counters["runs_per_call"] = benchmark::Counter(static_cast<double>(runs));
    report::set_timing(state.counters, repetition);
    report::set_steadiness(state.counters, *row);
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
void configure(benchmark::internal::Benchmark* b, const method::Benchmark& bench, const flags::Options& o)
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
    for (const method::Statistic& s : method::statistics())
        if (!s.google)
            b->ComputeStatistics(s.name, s.compute, s.time ? benchmark::kTime : benchmark::kPercentage);
}

// One row per benchmark and count.
void register_rows(Harness& harness)
{
    harness.rows = method::rows_of(table::benchmarks(), harness.options.counts);
    for (method::Row& row : harness.rows)
        configure(benchmark::RegisterBenchmark(row.name.c_str(), run, &harness, &row), *row.benchmark,
                  harness.options);
}

// --sustained: each row that ran, its copies running on for that long; the
// copies' whole runs per second, each over its own time.
std::string measure_sustained(Harness& harness)
{
    const double seconds = harness.options.sustained;
    for (method::Row& row : harness.rows) {
        if (!row.measured)
            continue;
        const copies::Work work{row.benchmark->call, row.benchmark->check};
        if (std::string error = copies::start(work, row.count, 1, harness.options.copy_time_limit);
            !error.empty())
            return row.name + " sustained: " + error;
        const copies::Call call = copies::sustain(seconds);
        if (!call.error.empty())
            return row.name + " sustained: " + call.error;
        row.sustained = stats::runs_per_second(call.copies, call.runs) * row.benchmark->per_run;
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
    for (const method::Benchmark& b : table::benchmarks())
        std::printf(" %s %d", b.name, b.repetitions);
    std::printf(
        ";\n  only the statistics shown (--benchmark_out keeps every one);\n"
        "  copies: 1 and %d (the processors this process may use); with more than one copy\n"
        "  a call is",
        processors);
    for (const method::Benchmark& b : table::benchmarks())
        std::printf(" %d run%s of %s,", b.runs_per_call, b.runs_per_call == 1 ? "" : "s", b.name);
    std::printf(
        " in each copy.\n"
        "\n"
        "Statistics of each row, beside the mean, median, stddev and cv:\n");
    for (const method::Statistic& s : method::statistics()) {
        if (s.google)
            continue;
        std::printf("  %-10s  %s\n", s.name, flags::indented(s.help, 14).c_str());
    }
    std::printf(
        "Counters of every row:\n"
        "  rate               each copy's work over its own time, added up\n"
        "                     (Dhrystones/s or KWips)\n"
        "  copies, runs_per_call\n"
        "  overlap_pct        the share of the worst call's span in which every copy\n"
        "                     ran (below %.0f%%: the copies did not run together)\n"
        "  off_cpu_pct        1 - processor time / wall time over every copy and call\n"
        "  off_cpu_worst_pct  the same of the worst copy in its worst call\n"        "  reference_us       the row's reference so far: the median of the short loop's\n"
        "                     times between its repetitions, on its copies' processors\n"
        "  halves_apart_pct   how far apart the 5th percentiles of its odd and even\n"
        "                     repetitions so far lie (0 with too few)\n"
        "  After the results: the rate to quote for each count, how many times one\n"
        "  copy's rate the copies reach and what share of N that is, and the verdict:\n"
        "  contended when a row's copies, the copies on one processor, or the steal\n"
        "  time in /proc/stat were off the processor more than %.0f%% of the time;\n"
        "  unsteady when a row's reference (a short loop timed between its\n"
        "  repetitions on its copies' processors) ran more than %.0f%% slower than the\n"
        "  run's fastest row's, or the 5th percentiles of its odd and even\n"
        "  repetitions lie more than %.0f%% apart (%zu repetitions or more in each);\n"
        "  quiet otherwise. An unsteady row's rate is marked UNSTEADY.\n"
        "\n"
        "Flags of the harness:\n",
        100 * stats::overlap_at_least, 100 * stats::off_processor_above, 100 * stats::reference_slower_above,
        100 * stats::halves_apart_above, stats::halves_at_least);
    std::fputs(flags::help(processors).c_str(), stdout);
    std::printf(
        "\n"
        "Exit status:\n"
        "  0  everything ran, every copy's state was right, the output was written\n"
        "  1  a copy left a wrong state, crashed or hung (the error names the copy);\n"
        "     a filter matched nothing; standard output or the --benchmark_out file\n"
        "     could not be written\n"
        "  2  an unknown or malformed argument\n"
        "\n"
        "Google Benchmark's flags:\n");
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
    if (options.version) {
        std::printf("pelmora-bench %s\n", flags::version());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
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
    benchmark::AddCustomContext("arithmetic", method::arithmetics(table::benchmarks()));
    // What bench/plot.py marks and quotes.
    benchmark::AddCustomContext("statistics_marked", method::marked_statistics());
    benchmark::AddCustomContext("statistic_quoted", method::quoted_statistic);

    report::Rated display(benchmark::CreateDefaultDisplayReporter(), harness.rows, true);
    std::unique_ptr<benchmark::BenchmarkReporter> file_format;
    std::optional<report::Rated> file;
    if (!options.out.empty()) {
        file_format = report::file_reporter_for(options.out_format);
        if (!file_format) {
            std::fprintf(stderr, "pelmora-bench: unknown --benchmark_out_format '%s' (json, console or csv)\n",
                         options.out_format.c_str());
            return 2;
        }
        file.emplace(file_format.get(), harness.rows, false);
    }
    // The steal time's readings, and the wall time between them, around the
    // benchmarks' calls.
    const std::optional<std::string> stat_before = read_proc_stat();
    const auto stat_from = std::chrono::steady_clock::now();
    const std::size_t matched = file ? benchmark::RunSpecifiedBenchmarks(&display, &*file)
                                     : benchmark::RunSpecifiedBenchmarks(&display);
    const std::optional<std::string> stat_after = read_proc_stat();
    const std::chrono::duration<double> stat_span = std::chrono::steady_clock::now() - stat_from;
    // The last row's copies.
    if (const std::string error = copies::stop(); !error.empty()) {
        std::fprintf(stderr, "pelmora-bench: %s\n", error.c_str());
        harness.copy_failed = true;
    }
    if (options.sustained > 0 && !harness.copy_failed)
        if (const std::string error = measure_sustained(harness); !error.empty()) {
            std::fprintf(stderr, "pelmora-bench: %s\n", error.c_str());
            harness.copy_failed = true;
        }
    benchmark::Shutdown();

    // The host's figures, then the verdict on them, each once.
    const std::vector<const method::Row*> reported = report::reported(harness.rows);
    method::Host host;
    if (stat_before && stat_after) {
        host.steal_known = true;
        host.steal = stats::steal_share(stats::parse_proc_stat(*stat_before), stats::parse_proc_stat(*stat_after),
                                        method::ran_on(reported));
        host.steal_seconds = stat_span.count();
    }
    const method::Verdict verdict = method::verdict(reported, host);
    // JSON and CSV on standard output stay machine-readable.
    report::print_summary(options.format == "console" ? stdout : stderr, reported, host, verdict);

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
