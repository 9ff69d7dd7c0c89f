// pelmora-bench: times whole runs of drystone() and Whetstone(), the same
// work that pelmora-companion times, with Google Benchmark's repetitions and
// statistics, checks after timing that the runs computed what they must, and
// tells which figure to quote and whether the host was contended meanwhile.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "dhrystone/state_check.h"
#include "whetstone/state_check.h"
#include "dhrystone/dhrystone.h"
#include "port/port.h"
#include "whetstone/whetstone.h"

#if defined(PELMORA_BENCH_SOFTWARE)
// The same Whetstone in the software arithmetic, built twice more under
// names of its own: once as the product builds it, once with the wide
// integers in 32-bit limbs.
void Whetstone_software();
void Whetstone_portable();
std::string check_whetstone_state_software();
std::string check_whetstone_state_portable();

#endif

namespace {

// What one run of a benchmark does, on the program's own scale: its
// Dhrystone passes, or its Whetstone passes times the thousands of Whetstone
// instructions in each.
struct Work {
    const char* function;
    const char* unit;
    double per_run;
    const char* arithmetic;
};

constexpr Work works[] = {
    {"BM_Dhrystone", "Dhrystones/s", dhrystone_passes, port::arithmetic},
    {"BM_Whetstone", "KWips", whetstone_passes * whetstone_kwi_per_pass, port::arithmetic},
    {"BM_Whetstone_software", "KWips", whetstone_passes * whetstone_kwi_per_pass, "software extended, wide integers in unsigned __int128"},
    {"BM_Whetstone_portable", "KWips", whetstone_passes * whetstone_kwi_per_pass, "software extended, wide integers in 32-bit limbs"},
};

const Work* work_of(const std::string& function)
{
    for (const Work& w : works)
        if (function == w.function)
            return &w;
    return nullptr;
}

// Set when a run left a wrong state: the harness then exits with failure.
bool state_was_wrong = false;

// ---- Contention gauge

// Eight independent add chains: the loop is bound by how many adds the core
// retires per cycle, not by the latency of one chain or by memory, so on a
// quiet host every sample takes the same time and on a shared one a sample
// that loses the core to other work takes longer. About a millisecond.
constexpr std::uint32_t gauge_rounds = 1u << 20;

std::vector<double> gauge_seconds;

// One timing of the loop.
double time_gauge()
{
    std::uint32_t a0 = 0, a1 = 1, a2 = 2, a3 = 3, a4 = 4, a5 = 5, a6 = 6, a7 = 7;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t i = 0; i < gauge_rounds; ++i) {
        a0 += 3, a1 += 5, a2 += 7, a3 += 11, a4 += 13, a5 += 17, a6 += 19, a7 += 23;
        // Each sum is opaque to the compiler, which can neither fold the
        // loop into eight multiplications nor merge the chains into vector
        // adds; one statement per chain leaves the register choice to it.
        asm volatile("" : "+r"(a0));
        asm volatile("" : "+r"(a1));
        asm volatile("" : "+r"(a2));
        asm volatile("" : "+r"(a3));
        asm volatile("" : "+r"(a4));
        asm volatile("" : "+r"(a5));
        asm volatile("" : "+r"(a6));
        asm volatile("" : "+r"(a7));
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// A sample is the fastest of three timings in a row: the first loop after a
// benchmark call runs cold (its code and branches evicted by the call) and
// up to a fifth slower on a quiet host, which would read as contention;
// other work on the host slows all three.
void sample_gauge()
{
    double fastest = time_gauge();
    for (int n = 1; n < 3; ++n)
        fastest = std::min(fastest, time_gauge());
    gauge_seconds.push_back(fastest);
}

// ---- The benchmarks

// The rate goes into one counter, "rate", for both benchmarks (the CSV
// reporter needs the same counters in every row); the label names its unit.
// The rows that the reporters print get their rate from Rated below.
void finish(benchmark::State& state, const std::string& differences, const Work& work)
{
    // Outside the timed loop, so it costs the measurement nothing.
    sample_gauge();
    if (!differences.empty()) {
        const std::string message = "wrong state after the run: " + differences;
        state.SkipWithError(message.c_str());
        state_was_wrong = true;
        return;
    }
    state.counters["rate"] = benchmark::Counter(work.per_run, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(work.unit);
}

void BM_Dhrystone(benchmark::State& state)
{
    for (auto _ : state)
        drystone();
#if defined(PELMORA_BENCH_SPOIL_STATE)
    // The harness test's build: a run that leaves one item wrong.
    Int_Glob = static_cast<std::int16_t>(Int_Glob + 1);
#endif
    finish(state, check_dhrystone_state(), works[0]);
}

void BM_Whetstone(benchmark::State& state)
{
    for (auto _ : state)
        Whetstone();
    finish(state, check_whetstone_state(), works[1]);
}

#if defined(PELMORA_BENCH_SOFTWARE)
void BM_Whetstone_software(benchmark::State& state)
{
    for (auto _ : state)
        Whetstone_software();
    finish(state, check_whetstone_state_software(), works[2]);
}

void BM_Whetstone_portable(benchmark::State& state)
{
    for (auto _ : state)
        Whetstone_portable();
    finish(state, check_whetstone_state_portable(), works[3]);
}
#endif

// ---- Statistics of the repetitions, beside the mean, median, standard
// deviation and coefficient of variation

double minimum(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

// Nearest rank: the value that 5% of the repetitions reach or beat, itself
// one of the measured values.
double fifth_percentile(const std::vector<double>& v)
{
    std::vector<double> sorted = v;
    const auto rank = static_cast<std::size_t>(std::ceil(0.05 * static_cast<double>(sorted.size())));
    const auto at = sorted.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(rank, 1) - 1);
    std::nth_element(sorted.begin(), at, sorted.end());
    return *at;
}

// The share of repetitions slower than 1.3 times the fastest: the ones that a
// disturbance from outside caught.
constexpr double slow_factor = 1.3;

double slow_share(const std::vector<double>& v)
{
    const double limit = slow_factor * minimum(v);
    const auto slow = std::count_if(v.begin(), v.end(), [limit](double x) { return x > limit; });
    return static_cast<double>(slow) / static_cast<double>(v.size());
}

// ---- Flags

// Google Benchmark takes a flag as --name=value (a true one also as --name),
// the last one winning, and otherwise the environment variable NAME.
std::optional<std::string> flag(int argc, char** argv, std::string_view name)
{
    std::optional<std::string> value;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!arg.starts_with("--"))
            continue;
        arg.remove_prefix(2);
        if (!arg.starts_with(name))
            continue;
        arg.remove_prefix(name.size());
        if (arg.empty())
            value = "true";
        else if (arg.front() == '=')
            value = std::string(arg.substr(1));
    }
    if (value)
        return value;
    std::string variable(name);
    for (char& c : variable)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (const char* from_environment = std::getenv(variable.c_str()))
        return std::string(from_environment);
    return std::nullopt;
}

bool given(int argc, char** argv, std::string_view name)
{
    return flag(argc, argv, name).has_value();
}

// The defaults hold only where the user gave no flag of their own: 200
// repetitions of one call each (single calls, because the fast end of many
// of them is what repeats from run to run on a shared host), in
// milliseconds, showing only the statistics (--benchmark_out keeps every
// repetition). Always wall-clock time, as the program itself measures.
void configure(benchmark::internal::Benchmark* b, int argc, char** argv)
{
    b->UseRealTime();
    if (!given(argc, argv, "benchmark_min_time"))
        b->Iterations(1);
    if (!given(argc, argv, "benchmark_repetitions"))
        b->Repetitions(200);
    if (!given(argc, argv, "benchmark_time_unit"))
        b->Unit(benchmark::kMillisecond);
    if (!given(argc, argv, "benchmark_report_aggregates_only") &&
        !given(argc, argv, "benchmark_display_aggregates_only"))
        b->DisplayAggregatesOnly(true);
    b->ComputeStatistics("min", minimum)
        ->ComputeStatistics("p5", fifth_percentile)
        ->ComputeStatistics("slow_share", slow_share, benchmark::kPercentage);
}

// ---- Reporting

// What the summary needs of one benchmark, in seconds per call.
struct Figures {
    std::string name;
    const Work* work = nullptr;
    std::int64_t repetitions = 0;
    double single = 0; // the one repetition, when there is no statistic
    double median = 0, min = 0, p5 = 0, slow = 0;
    bool has_statistics = false;
};

std::vector<Figures> figures;

Figures& figures_of(const std::string& name, const Work* work)
{
    for (Figures& f : figures)
        if (f.name == name)
            return f;
    figures.push_back({});
    figures.back().name = name;
    figures.back().work = work;
    return figures.back();
}

// Google Benchmark applies every statistic to the counters as well, so the
// minimum of the per-repetition rates would be the rate of the slowest
// repetition. A row's rate is instead a run's work divided by the row's own
// time per call; only rows that are a time per call have one (a repetition,
// the mean, median, minimum and 5th percentile). The counter is a plain
// number: its unit is in the label and already per second.
std::vector<benchmark::BenchmarkReporter::Run> rated(const std::vector<benchmark::BenchmarkReporter::Run>& runs)
{
    using Run = benchmark::BenchmarkReporter::Run;
    std::vector<Run> out = runs;
    for (Run& run : out) {
        const Work* work = work_of(run.run_name.function_name);
        if (run.error_occurred || work == nullptr || run.iterations == 0)
            continue;
        const double per_call = run.real_accumulated_time / static_cast<double>(run.iterations);
        Figures& f = figures_of(run.run_name.function_name, work);
        const bool is_time = run.run_type == Run::RT_Iteration || run.aggregate_name == "mean" ||
                             run.aggregate_name == "median" || run.aggregate_name == "min" ||
                             run.aggregate_name == "p5";
        if (run.run_type == Run::RT_Iteration) {
            f.single = per_call;
            f.repetitions = std::max<std::int64_t>(f.repetitions, 1);
        } else {
            f.has_statistics = true;
            f.repetitions = run.iterations;
            if (run.aggregate_name == "median")
                f.median = per_call;
            else if (run.aggregate_name == "min")
                f.min = per_call;
            else if (run.aggregate_name == "p5")
                f.p5 = per_call;
            else if (run.aggregate_name == "slow_share")
                f.slow = run.real_accumulated_time;
        }
        if (is_time && per_call > 0) {
            run.counters["rate"] = benchmark::Counter(work->per_run / per_call);
            run.report_label = work->unit;
        } else {
            run.counters.erase("rate");
            run.report_label.clear();
        }
    }
    return out;
}

// Hands every report on to one of Google Benchmark's own reporters, with the
// rates made right, and notes whether its stream took everything.
class Rated : public benchmark::BenchmarkReporter {
public:
    explicit Rated(benchmark::BenchmarkReporter* to) : to_(to) {}

    bool ReportContext(const Context& context) override
    {
        to_->SetOutputStream(&GetOutputStream());
        to_->SetErrorStream(&GetErrorStream());
        return to_->ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override { to_->ReportRuns(rated(runs)); }

    // The file stream closes when the run ends, so its state is read here.
    void Finalize() override
    {
        to_->Finalize();
        written_ = GetOutputStream().flush().good();
    }

    bool written() const { return written_; }

private:
    benchmark::BenchmarkReporter* to_;
    bool written_ = true;
};

std::unique_ptr<benchmark::BenchmarkReporter> file_reporter_for(const std::string& format)
{
    if (format == "json")
        return std::make_unique<benchmark::JSONReporter>();
    if (format == "console")
        return std::make_unique<benchmark::ConsoleReporter>(benchmark::ConsoleReporter::OO_None);
    if (format == "csv") {
        BENCHMARK_DISABLE_DEPRECATED_WARNING
        return std::make_unique<benchmark::CSVReporter>();
        BENCHMARK_RESTORE_DEPRECATED_WARNING
    }
    return nullptr;
}

// After the results: the figure to quote for each benchmark and the gauge's
// verdict.
void print_summary(std::FILE* to)
{
    if (!figures.empty()) {
        std::fprintf(to, "\nTo quote: the rate at the 5th-percentile time (the p5 row). On a shared host other\n"
                         "work slows whole stretches of calls; the fast end of many single calls repeats\n"
                         "within a few percent from run to run, while the mean and the median do not.\n");
    }
    const Figures* hardware = nullptr;
    for (const Figures& f : figures) {
        const double quoted = f.has_statistics ? f.p5 : f.single;
        if (quoted <= 0)
            continue;
        if (f.name == "BM_Whetstone")
            hardware = &f;
        const auto rate = static_cast<long long>(f.work->per_run / quoted);
        std::fprintf(to, "%s: %lld %s", f.name.c_str(), rate, f.work->unit);
        if (f.has_statistics)
            std::fprintf(to,
                         " (5th percentile %.3f ms; minimum %.3f ms, median %.3f ms; %.1f%% of %lld "
                         "repetitions slower than %.1f x the minimum)\n",
                         1e3 * f.p5, 1e3 * f.min, 1e3 * f.median, 100 * f.slow,
                         static_cast<long long>(f.repetitions), slow_factor);
        else
            std::fprintf(to, " (one repetition, %.3f ms a call: too few for the 5th percentile)\n", 1e3 * f.single);
    }
    // The software arithmetic beside the hardware, as the ratio of the
    // quoted times.
    for (const Figures& f : figures) {
        const double quoted = f.has_statistics ? f.p5 : f.single;
        if (hardware == nullptr || &f == hardware || quoted <= 0 || !f.name.starts_with("BM_Whetstone_"))
            continue;
        const double hardware_quoted = hardware->has_statistics ? hardware->p5 : hardware->single;
        std::fprintf(to, "%s (%s) takes %.2f times as long as BM_Whetstone (%s)\n", f.name.c_str(),
                     f.work->arithmetic, quoted / hardware_quoted, port::arithmetic);
    }

    if (gauge_seconds.size() < 2)
        return;
    std::vector<double> sorted = gauge_seconds;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.size() % 2 ? sorted[sorted.size() / 2]
                                            : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    const double above = median / sorted.front() - 1;
    std::fprintf(to, "Contention gauge: %zu samples between the repetitions, median %.1f%% above the minimum",
                 sorted.size(), 100 * above);
    if (above > 0.05)
        std::fprintf(to, ".\nWARNING: the host was contended while it measured (more than 5%%): the figures "
                         "may be low; measure again when it is quiet.\n");
    else
        std::fprintf(to, ": the host was quiet.\n");
}

} // namespace

int main(int argc, char** argv)
{
    // Read before Initialize, which takes the flags it knows out of argv.
    const std::string format = flag(argc, argv, "benchmark_format").value_or("console");
    const std::string out = flag(argc, argv, "benchmark_out").value_or("");
    const std::string out_format = flag(argc, argv, "benchmark_out_format").value_or("json");

    configure(benchmark::RegisterBenchmark("BM_Dhrystone", BM_Dhrystone), argc, argv);
    configure(benchmark::RegisterBenchmark("BM_Whetstone", BM_Whetstone), argc, argv);
#if defined(PELMORA_BENCH_SOFTWARE)
    configure(benchmark::RegisterBenchmark("BM_Whetstone_software", BM_Whetstone_software), argc, argv);
    configure(benchmark::RegisterBenchmark("BM_Whetstone_portable", BM_Whetstone_portable), argc, argv);
#endif

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::AddCustomContext("arithmetic", port::arithmetic);

    Rated display(benchmark::CreateDefaultDisplayReporter());
    std::unique_ptr<benchmark::BenchmarkReporter> file_format;
    std::optional<Rated> file;
    if (!out.empty()) {
        file_format = file_reporter_for(out_format);
        if (!file_format) {
            std::fprintf(stderr, "pelmora-bench: unknown --benchmark_out_format '%s' (json, console or csv)\n",
                         out_format.c_str());
            return 2;
        }
        file.emplace(file_format.get());
    }
    const std::size_t matched = file ? benchmark::RunSpecifiedBenchmarks(&display, &*file)
                                     : benchmark::RunSpecifiedBenchmarks(&display);
    benchmark::Shutdown();

    // JSON and CSV on standard output stay machine-readable.
    print_summary(format == "console" ? stdout : stderr);

    int status = state_was_wrong ? 1 : 0;
    if (matched == 0)
        status = 1;
    std::cout.flush();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout || !display.written()) {
        std::fprintf(stderr, "pelmora-bench: could not write the results to standard output\n");
        status = 1;
    }
    if (file && !file->written()) {
        std::fprintf(stderr, "pelmora-bench: could not write the results to %s\n", out.c_str());
        status = 1;
    }
    return status;
}
