// pelmora-bench: times whole runs of drystone() and Whetstone(), the same
// work that pelmora-companion times, with Google Benchmark's repetitions and
// statistics, in one copy and in as many copies at once as the process has
// processors; checks after every call that each copy computed what it must,
// and tells which figure to quote, how the copies scale and whether the
// host was contended meanwhile.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sched.h>

#include <benchmark/benchmark.h>

#include "bench/copies.h"
#include "bench/gauge.h"
#include "bench/report.h"
#include "bench/statistics.h"
#include "dhrystone/dhrystone.h"
#include "dhrystone/state_check.h"
#include "port/port.h"
#include "whetstone/state_check.h"
#include "whetstone/whetstone.h"

#if defined(PELMORA_BENCH_SOFTWARE)
#include <csignal>
// The same Whetstone unit built in the software arithmetic, linked beside
// this build's own under the names of its arithmetic: once as the product
// builds it, once with the wide integers in 32-bit limbs.
namespace software {
void Whetstone();
std::string check_whetstone_state();
} // namespace software
namespace software_limbs {
void Whetstone();
std::string check_whetstone_state();
} // namespace software_limbs
#include "port/wide.h"
#endif

#if defined(PELMORA_BENCH_SPOILED)
#include <csignal>
#include <unistd.h>
#endif

namespace {

// ---- The benchmarks

std::string check_dhrystone()
{
    return check_dhrystone_state();
}

#if defined(PELMORA_BENCH_SPOILED)
// The harness test's build: the last copy of Dhrystone leaves one item
// wrong, crashes or hangs, as PELMORA_BENCH_SPOIL (state, crash or hang)
// says.
void spoiled_drystone()
{
    drystone();
    if (copies::this_copy() != copies::count() - 1)
        return;
    const std::string_view spoil = std::getenv("PELMORA_BENCH_SPOIL") ? std::getenv("PELMORA_BENCH_SPOIL") : "";
    if (spoil == "state")
        Int_Glob = static_cast<std::int16_t>(Int_Glob + 1);
    else if (spoil == "crash")
        std::raise(SIGSEGV);
    else if (spoil == "hang")
        for (;;)
            pause();
}
#endif

struct Benchmark {
    report::Work work;
    copies::Work copies;
    // Repetitions by default: enough that the 5th percentile is the tenth
    // (Dhrystone) or fifth (Whetstone) fastest, not the fastest alone.
    int repetitions;
};

constexpr double whetstone_work = double{whetstone_passes} * whetstone_kwi_per_pass;

#if defined(PELMORA_BENCH_SOFTWARE)
// The products the software copy uses as the product builds it: the
// compiler's 128-bit integers where it has them.
const std::string software_products = std::string("software extended, wide integers in ") + port::wide::product_path;
#endif

const std::vector<Benchmark> benchmarks = {
#if defined(PELMORA_BENCH_SPOILED)
    {{"BM_Dhrystone", "Dhrystones/s", dhrystone_passes, port::arithmetic}, {spoiled_drystone, check_dhrystone}, 200},
#else
    {{"BM_Dhrystone", "Dhrystones/s", dhrystone_passes, port::arithmetic}, {drystone, check_dhrystone}, 200},
#endif
    {{"BM_Whetstone", "KWips", whetstone_work, port::arithmetic}, {Whetstone, check_whetstone_state}, 100},
#if defined(PELMORA_BENCH_SOFTWARE)
    {{"BM_Whetstone_software", "KWips", whetstone_work, software_products.c_str()},
     {software::Whetstone, software::check_whetstone_state},
     100},
    {{"BM_Whetstone_portable", "KWips", whetstone_work, "software extended, wide integers in 32-bit limbs"},
     {software_limbs::Whetstone, software_limbs::check_whetstone_state},
     100},
#endif
};

std::vector<report::Work> works()
{
    std::vector<report::Work> all;
    for (const Benchmark& b : benchmarks)
        all.push_back(b.work);
    return all;
}

// Set when a copy left a wrong state, crashed or hung: the harness then
// exits with failure.
bool copy_failed = false;

// The benchmark and count whose copies failed: their further repetitions
// are not run.
const Benchmark* failed_benchmark = nullptr;
int failed_count = 0;

double copy_time_limit = 60;

void fail(benchmark::State& state, const Benchmark& b, int count, const std::string& error)
{
    state.SkipWithError(error.c_str());
    copy_failed = true;
    failed_benchmark = &b;
    failed_count = count;
}

// One repetition: the copies (started and warmed on the benchmark's first
// repetition at this count) make each timed call together. The rate goes
// into one counter, "rate", for every benchmark (the CSV reporter needs the
// same counters in every row); the label names its unit. The rows that the
// reporters print get their rate from report::Rated.
void run(benchmark::State& state, const Benchmark* b)
{
    const int count = static_cast<int>(state.range(0));
    if (failed_benchmark == b && failed_count == count) {
        state.SkipWithError("not run: its copies failed in an earlier repetition");
        return;
    }
    if (!copies::running(b->copies, count)) {
        if (const std::string error = copies::start(b->copies, count, copy_time_limit); !error.empty()) {
            fail(state, *b, count, error);
            return;
        }
    }
    for (auto _ : state) {
        const copies::Call call = copies::call_once();
        if (!call.error.empty()) {
            fail(state, *b, count, call.error);
            break;
        }
        state.SetIterationTime(call.seconds);
    }
    // Outside the timed calls, so it costs the measurement nothing.
    gauge::sample();
    if (copy_failed && failed_benchmark == b && failed_count == count)
        return;
    state.counters["rate"] =
        benchmark::Counter(count * b->work.per_run, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(b->work.unit);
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

// The harness's own flags, --name=value, taken out of argv so that Google
// Benchmark does not see them; the last one wins.
std::optional<std::string> take_flag(int& argc, char** argv, std::string_view name)
{
    std::optional<std::string> value;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.starts_with("--") && arg.substr(2).starts_with(name) &&
            (arg.size() == 2 + name.size() || arg[2 + name.size()] == '=')) {
            value = arg.size() == 2 + name.size() ? "" : std::string(arg.substr(3 + name.size()));
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return value;
}

// The processors that this process may run on.
int usable_processors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(CPU_COUNT(&set), 1);
}

// "1,2,4,8": counts from 1 to 4096, each once, in the order given.
std::optional<std::vector<int>> parse_counts(const std::string& text)
{
    std::vector<int> counts;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        if (item.empty() || item.size() > 4 || item.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int n = std::stoi(item);
        if (n < 1 || n > 4096 || std::find(counts.begin(), counts.end(), n) != counts.end())
            return std::nullopt;
        counts.push_back(n);
        at = comma + 1;
    }
    return counts;
}

std::optional<double> parse_seconds(const std::string& text)
{
    char* end = nullptr;
    const double s = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(s > 0) || s > 86400)
        return std::nullopt;
    return s;
}

// The defaults hold only where the user gave no flag of their own: single
// calls (the fast end of many of them is what repeats from run to run on a
// shared host), repeated as the benchmark says, in milliseconds, showing
// only the statistics (--benchmark_out keeps every repetition). The time of
// a call is the copies' own, from their release to the last one's end.
void configure(benchmark::internal::Benchmark* b, const Benchmark& bench, const std::vector<int>& counts, int argc,
               char** argv)
{
    b->UseManualTime()->ArgName("copies");
    for (const int n : counts)
        b->Arg(n);
    if (!given(argc, argv, "benchmark_min_time"))
        b->Iterations(1);
    if (!given(argc, argv, "benchmark_repetitions"))
        b->Repetitions(bench.repetitions);
    if (!given(argc, argv, "benchmark_time_unit"))
        b->Unit(benchmark::kMillisecond);
    if (!given(argc, argv, "benchmark_report_aggregates_only") &&
        !given(argc, argv, "benchmark_display_aggregates_only"))
        b->DisplayAggregatesOnly(true);
    b->ComputeStatistics("min", stats::minimum)
        ->ComputeStatistics("p5", stats::fifth_percentile)
        ->ComputeStatistics("slow_share", stats::slow_share, benchmark::kPercentage);
}

void print_usage(int processors)
{
    std::printf(
        "pelmora-bench: times whole Dhrystone and Whetstone runs, in one copy and in many\n"
        "copies at once, each copy a process of its own.\n"
        "\n"
        "Defaults (a flag of Google Benchmark's replaces its default):\n"
        "  repetitions of one call each, wall-clock, in milliseconds: BM_Dhrystone 200,\n"
        "  BM_Whetstone 100; only the statistics shown (--benchmark_out keeps every one);\n"
        "  copies: 1 and %d (the processors this process may use).\n"
        "\n"
        "Statistics of each row, beside the mean, median, stddev and cv:\n"
        "  min         the fastest repetition\n"
        "  p5          the 5th percentile, nearest rank: the ceil(n/20)-th fastest\n"
        "              repetition. Quote the rate at this time.\n"
        "  slow_share  the share of repetitions slower than %.1f x the minimum\n"
        "  rate        every copy's work over the row's own time per call\n"
        "              (Dhrystones/s or KWips)\n"
        "  After the results: the rate to quote for each count, how many times one\n"
        "  copy's rate the copies reach and what share of N that is, and the\n"
        "  contention gauge (a warning when its samples' median lies more than %.0f%%\n"
        "  above their minimum).\n"
        "\n"
        "Flags of the harness:\n"
        "  --copies=N[,N...]       the counts of copies to run, from 1 to 4096\n"
        "                          (BM_Dhrystone/copies:N); default 1,%d\n"
        "  --copy_time_limit=S     a copy whose call has not finished within S seconds\n"
        "                          counts as hung (default %g)\n"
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
        processors, stats::slow_factor, 100 * stats::contended_above, processors, copy_time_limit);
}

} // namespace

int main(int argc, char** argv)
{
    const int processors = usable_processors();
    std::vector<int> counts = {1};
    if (processors > 1)
        counts.push_back(processors);
    if (const auto text = take_flag(argc, argv, "copies")) {
        const auto parsed = parse_counts(*text);
        if (!parsed) {
            std::fprintf(stderr, "pelmora-bench: --copies takes counts from 1 to 4096, each once, as 1,2,4: '%s'\n",
                         text->c_str());
            return 2;
        }
        counts = *parsed;
    }
    if (const auto text = take_flag(argc, argv, "copy_time_limit")) {
        const auto parsed = parse_seconds(*text);
        if (!parsed) {
            std::fprintf(stderr, "pelmora-bench: --copy_time_limit takes seconds above 0: '%s'\n", text->c_str());
            return 2;
        }
        copy_time_limit = *parsed;
    }
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--help") {
            print_usage(processors);
            std::fflush(stdout);
        }

    // Read before Initialize, which takes the flags it knows out of argv.
    const std::string format = flag(argc, argv, "benchmark_format").value_or("console");
    const std::string out = flag(argc, argv, "benchmark_out").value_or("");
    const std::string out_format = flag(argc, argv, "benchmark_out_format").value_or("json");

    for (const Benchmark& b : benchmarks)
        configure(benchmark::RegisterBenchmark(b.work.function, run, &b), b, counts, argc, argv);

    // Prints Google Benchmark's flags and exits 0 on --help.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::AddCustomContext("arithmetic", port::arithmetic);

    const std::vector<report::Work> all_works = works();
    report::Rated display(benchmark::CreateDefaultDisplayReporter(), all_works);
    std::unique_ptr<benchmark::BenchmarkReporter> file_format;
    std::optional<report::Rated> file;
    if (!out.empty()) {
        file_format = report::file_reporter_for(out_format);
        if (!file_format) {
            std::fprintf(stderr, "pelmora-bench: unknown --benchmark_out_format '%s' (json, console or csv)\n",
                         out_format.c_str());
            return 2;
        }
        file.emplace(file_format.get(), all_works);
    }
    const std::size_t matched = file ? benchmark::RunSpecifiedBenchmarks(&display, &*file)
                                     : benchmark::RunSpecifiedBenchmarks(&display);
    // The last benchmark's copies.
    if (const std::string error = copies::stop(); !error.empty()) {
        std::fprintf(stderr, "pelmora-bench: %s\n", error.c_str());
        copy_failed = true;
    }
    benchmark::Shutdown();

    // JSON and CSV on standard output stay machine-readable.
    report::print_summary(format == "console" ? stdout : stderr, display.figures(), gauge::samples(),
                          port::arithmetic);

    int status = copy_failed ? 1 : 0;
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
