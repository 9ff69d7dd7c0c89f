// pelmora-bench: times whole runs of drystone() and Whetstone(), the same
// work that pelmora-companion times, with Google Benchmark's repetitions and
// statistics, and checks after timing that the runs computed what they must.
#include <string>

#include <benchmark/benchmark.h>

#include "bench/state_check.h"
#include "dhrystone/dhrystone.h"
#include "whetstone/whetstone.h"

namespace {

// The driver's work counts: 300000 Dhrystone passes a run, and 300 Whetstone
// passes of 1000 thousand Whetstone instructions a run.
constexpr double dhrystones_per_run = 300000;
constexpr double kwi_per_run = 300 * 1000;

// Set when a run left a wrong state: the harness then exits with failure.
bool state_was_wrong = false;

// The rate goes into one counter, "rate", for both benchmarks (the CSV
// reporter needs the same counters in every row); the label names its unit.
void report(benchmark::State& state, const std::string& differences, const char* unit, double per_run)
{
    if (!differences.empty()) {
        const std::string message = "wrong state after the run: " + differences;
        state.SkipWithError(message.c_str());
        state_was_wrong = true;
        return;
    }
    state.counters["rate"] = benchmark::Counter(per_run, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(unit);
}

void BM_Dhrystone(benchmark::State& state)
{
    for (auto _ : state)
        drystone();
    report(state, check_dhrystone_state(), "Dhrystones per second", dhrystones_per_run);
}

void BM_Whetstone(benchmark::State& state)
{
    for (auto _ : state)
        Whetstone();
    report(state, check_whetstone_state(), "KWips", kwi_per_run);
}

// Ten repetitions of at least two seconds each, shown as their mean, median,
// standard deviation and coefficient of variation (a file written with
// --benchmark_out keeps every repetition too). Wall-clock time, as the
// program itself measures.
BENCHMARK(BM_Dhrystone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(10)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_Whetstone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(10)
    ->DisplayAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return state_was_wrong ? 1 : 0;
}
