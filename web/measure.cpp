// For the page's Measure: one copy's instance of the benchmarks' table,
// each run called whole from its worker and its state checked after the
// timed calls; and the harness's method (bench/method.cpp, linked in): the
// statistics by name, a call's time from each copy's own start and end, the
// overlap, the rows' summary lines and the verdict, so that the page and
// pelmora-bench share one definition of each.
//
// Times cross this boundary in milliseconds on one clock that every copy
// shares (the page's performance.timeOrigin + performance.now()).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/method.h"
#include "bench/statistics.h"
#include "bench/table_common.h"
#include "port/port.h"

namespace {

std::string text; // the last string handed out

const char* hand_out(std::string s)
{
    text = std::move(s);
    return text.c_str();
}

// The page test's builds. Spoiled: with more than one copy, the last
// copy's Dhrystone leaves one item wrong from its third call on, so that
// only a check after the timed calls sees it (the first call is untimed).
// First spoiled: the last copy's Dhrystone is wrong in its first call
// alone, the untimed one. Disturbed: the clock is scripted (below).
#if defined(PELMORA_MEASURE_SPOILED) || defined(PELMORA_MEASURE_FIRST_SPOILED) || defined(PELMORA_MEASURE_DISTURBED)
std::int32_t this_copy = 0;
#endif
#if defined(PELMORA_MEASURE_SPOILED) || defined(PELMORA_MEASURE_FIRST_SPOILED)
std::int32_t copies = 1;
std::int32_t calls = 0;
#endif

const std::vector<method::Benchmark>& benchmarks()
{
    static const std::vector<method::Benchmark> all = {table::dhrystone(drystone), table::whetstone()};
    return all;
}

const method::Benchmark* benchmark(std::int32_t i)
{
    return i >= 0 && static_cast<std::size_t>(i) < benchmarks().size() ? &benchmarks()[static_cast<std::size_t>(i)]
                                                                         : nullptr;
}

const method::Statistic* statistic(std::int32_t i)
{
    const auto& all = method::statistics();
    return i >= 0 && static_cast<std::size_t>(i) < all.size() ? &all[static_cast<std::size_t>(i)] : nullptr;
}

// The page's rows, in the order it measures them; each call of the page's
// is one repetition. A summary line looks up the one-copy row by address,
// so the rows never move: room for them all is made once per measurement.
std::vector<method::Row> rows;

method::Row* row_at(std::int32_t i)
{
    return i >= 0 && static_cast<std::size_t>(i) < rows.size() ? &rows[static_cast<std::size_t>(i)] : nullptr;
}

std::vector<const method::Row*> measured_rows()
{
    std::vector<const method::Row*> out;
    for (const method::Row& r : rows)
        if (r.measured)
            out.push_back(&r);
    return out;
}

// One call of `n` copies: each copy's start and end in ms, from the
// release, no processor time known.
std::vector<stats::CopyCall> copy_calls(double release, const double* starts, const double* ends, std::int32_t n)
{
    std::vector<stats::CopyCall> out;
    for (std::int32_t i = 0; i < n; ++i)
        out.push_back({(starts[i] - release) / 1e3, (ends[i] - release) / 1e3, 0, -1});
    return out;
}

} // namespace

extern "C" {

const char* pelmora_arithmetic()
{
    return port::arithmetic;
}

// The benchmarks' table, by index from 0.
std::int32_t pelmora_benchmark_count()
{
    return static_cast<std::int32_t>(benchmarks().size());
}

const char* pelmora_benchmark_name(std::int32_t i)
{
    return benchmark(i) ? benchmark(i)->name : "";
}

const char* pelmora_benchmark_unit(std::int32_t i)
{
    return benchmark(i) ? benchmark(i)->unit : "";
}

double pelmora_benchmark_work(std::int32_t i)
{
    return benchmark(i) ? benchmark(i)->per_run : 0;
}

std::int32_t pelmora_benchmark_repetitions(std::int32_t i)
{
    return benchmark(i) ? benchmark(i)->repetitions : 0;
}

// The runs a call that pelmora-bench makes with `copies` copies.
std::int32_t pelmora_benchmark_runs_per_call(std::int32_t i, std::int32_t copies)
{
    return benchmark(i) ? benchmark(i)->runs_per_call_of(copies) : 0;
}

void pelmora_measure_copy(std::int32_t copy, std::int32_t count)
{
#if defined(PELMORA_MEASURE_SPOILED) || defined(PELMORA_MEASURE_FIRST_SPOILED)
    this_copy = copy;
    copies = count;
#elif defined(PELMORA_MEASURE_DISTURBED)
    this_copy = copy;
    static_cast<void>(count);
#else
    static_cast<void>(copy);
    static_cast<void>(count);
#endif
}

// `runs` whole runs of benchmark `i` back to back: the timed call. Nothing
// else happens between the worker's two clock readings.
void pelmora_run(std::int32_t i, std::int32_t runs)
{
    const method::Benchmark* b = benchmark(i);
    if (b == nullptr)
        return;
    for (std::int32_t k = 0; k < runs; ++k)
        b->call();
#if defined(PELMORA_MEASURE_SPOILED) || defined(PELMORA_MEASURE_FIRST_SPOILED)
    if (i != 0)
        return;
    calls += 1;
#if defined(PELMORA_MEASURE_SPOILED)
    if (copies > 1 && this_copy == copies - 1 && calls >= 3)
#else
    if (copies > 1 && this_copy == copies - 1 && calls == 1)
#endif
        Int_Glob = static_cast<std::int16_t>(Int_Glob + 1);
#endif
}

// After a timed call: empty when the state the last run left is right,
// otherwise the items that differ. Every run sets up its own state, so each
// leaves the same.
const char* pelmora_check(std::int32_t i)
{
    const method::Benchmark* b = benchmark(i);
    return hand_out(b ? b->check() : "no such benchmark");
}

// The statistics, by index from 0: name, whether it is a time (else a
// share), and its value over n times.
std::int32_t pelmora_statistic_count()
{
    return static_cast<std::int32_t>(method::statistics().size());
}

const char* pelmora_statistic_name(std::int32_t i)
{
    return statistic(i) ? statistic(i)->name : "";
}

std::int32_t pelmora_statistic_is_time(std::int32_t i)
{
    return statistic(i) && statistic(i)->time ? 1 : 0;
}

// Marked in the picture of the repetitions; the one whose rate is quoted.
std::int32_t pelmora_statistic_marked(std::int32_t i)
{
    return statistic(i) && statistic(i)->marked ? 1 : 0;
}

const char* pelmora_statistic_quoted()
{
    return method::quoted_statistic;
}

double pelmora_statistic_value(std::int32_t i, const double* times, std::int32_t n)
{
    if (statistic(i) == nullptr || n < 1)
        return 0;
    return statistic(i)->compute(std::vector<double>(times, times + n));
}

// One call of n copies, each copy's start and end in ms: its own time (ms),
// and the share of its span from the release in which every copy ran.
double pelmora_call_time(const double* starts, const double* ends, std::int32_t n)
{
    return 1e3 * stats::own_time(copy_calls(0, starts, ends, n));
}

double pelmora_call_overlap(double release, const double* starts, const double* ends, std::int32_t n)
{
    return stats::overlap(copy_calls(release, starts, ends, n));
}

// The rows of one measurement. pelmora_rows_begin(count) makes room for
// `count` rows, forgetting any before; pelmora_row_add gives each its index.
void pelmora_rows_begin(std::int32_t count)
{
    rows.clear();
    rows.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
}

// -1 when there is no room left or no such benchmark.
std::int32_t pelmora_row_add(std::int32_t benchmark_index, std::int32_t copies, std::int32_t runs_per_call)
{
    const method::Benchmark* b = benchmark(benchmark_index);
    if (b == nullptr || rows.size() == rows.capacity() || copies < 1 || runs_per_call < 1)
        return -1;
    method::Row& r = rows.emplace_back();
    r.name = b->name + std::string("/copies:") + std::to_string(copies);
    r.benchmark = b;
    r.count = copies;
    r.runs_per_call = runs_per_call;
    r.processor_time = false;
    return static_cast<std::int32_t>(rows.size() - 1);
}

// One timed call of the row's copies (as many starts and ends as copies),
// released at `release`. Returns the call's own time in ms.
double pelmora_row_call(std::int32_t i, double release, const double* starts, const double* ends)
{
    method::Row* r = row_at(i);
    if (r == nullptr)
        return 0;
    const std::vector<stats::CopyCall> call = copy_calls(release, starts, ends, r->count);
    stats::add_call(r->timing, call);
    r->repetition_seconds.push_back(stats::own_time(call));
    method::set_statistics(*r, r->repetition_seconds);
    return 1e3 * r->repetition_seconds.back();
}

// The row's figures: the calls so far, the k-th call's own time and a
// statistic by name (ms a call, or a share), the rate to quote, the worst
// call's overlap, and its line of the summary. A statistic goes by its
// index, as pelmora_statistic_name names it.
std::int32_t pelmora_row_calls(std::int32_t i)
{
    return row_at(i) ? static_cast<std::int32_t>(row_at(i)->repetition_seconds.size()) : 0;
}

double pelmora_row_time(std::int32_t i, std::int32_t k)
{
    const method::Row* r = row_at(i);
    if (r == nullptr || k < 0 || static_cast<std::size_t>(k) >= r->repetition_seconds.size())
        return 0;
    return 1e3 * r->repetition_seconds[static_cast<std::size_t>(k)];
}

double pelmora_row_statistic(std::int32_t i, std::int32_t which)
{
    const method::Row* r = row_at(i);
    const method::Statistic* s = statistic(which);
    if (r == nullptr || s == nullptr || r->repetition_seconds.empty())
        return 0;
    const double value = s->compute(r->repetition_seconds);
    return s->time ? 1e3 * value : value;
}

double pelmora_row_rate(std::int32_t i)
{
    const method::Row* r = row_at(i);
    return r && r->quoted() > 0 ? r->rate() : 0;
}

// The row's rate when a call takes `ms`: every copy's work per second, as
// the harness rates it; 0 for no such row or no time.
double pelmora_row_rate_at(std::int32_t i, double ms)
{
    const method::Row* r = row_at(i);
    return r && ms > 0 ? method::rate(*r->benchmark, r->count, r->runs_per_call, ms / 1e3) : 0;
}

double pelmora_row_overlap(std::int32_t i)
{
    return row_at(i) ? row_at(i)->timing.worst_overlap : 0;
}

const char* pelmora_row_summary(std::int32_t i)
{
    const method::Row* r = row_at(i);
    if (r == nullptr || r->quoted() <= 0)
        return "";
    const std::vector<const method::Row*> measured = measured_rows();
    return hand_out(method::summary_line(*r, method::one_copy_of(measured, *r),
                                         method::verdict(measured, {}).unsteady_row(*r)));
}

// The whole summary, as pelmora-bench prints it: the heading, every row's
// line, and the verdict.
const char* pelmora_summary()
{
    const std::vector<const method::Row*> measured = measured_rows();
    if (measured.empty())
        return "";
    const method::Host host;
    const method::Verdict verdict = method::verdict(measured, host);
    std::string out = method::summary_heading();
    for (const method::Row* row : measured)
        if (row->quoted() > 0)
            out += method::summary_line(*row, method::one_copy_of(measured, *row), verdict.unsteady_row(*row)) + "\n";
    out += method::verdict_text(verdict, host);
    return hand_out(out);
}

// The verdict's word over the rows so far: quiet, contended or unsteady
// (the page knows no processor time, so only the halves of each row judge).
const char* pelmora_verdict_word()
{
    return method::verdict(measured_rows(), {}).word();
}

// How far apart the 5th percentiles of a row's odd and even calls are.
double pelmora_row_halves_apart(std::int32_t i)
{
    return row_at(i) ? stats::halves_apart(row_at(i)->repetition_seconds) : 0;
}

#if defined(PELMORA_MEASURE_DISTURBED)
// A scripted clock: the first copy's every second call reads as twice its
// length, as if something had taken its processor for half of it, whatever
// the host does meanwhile.
double pelmora_scripted_extra(double call_ms)
{
    static std::int32_t readings = 0;
    readings += 1;
    return this_copy == 0 && readings % 2 == 0 ? call_ms : 0.0;
}
#endif

double pelmora_overlap_at_least()
{
    return stats::overlap_at_least;
}

// The verdict on a whole Measure: its word, then each reason, a line each.
// Each row is `fields` values: copies, p5 (ms a call), the one-copy row's
// p5 (0 for that row itself), slow share, calls, calls under the overlap
// threshold, runs a call, the one-copy row's runs a call.
const char* pelmora_verdict(const double* rows, std::int32_t n, std::int32_t fields, std::int32_t hidden,
                            double resolution_ms)
{
    // The halves rule is the one home's verdict on the rows given to this
    // instance; the page's rows name only those it found unsteady.
    const bool unsteady = std::string(pelmora_verdict_word()) == "unsteady";
    std::vector<method::Seen> seen;
    for (std::int32_t i = 0; i < n; ++i) {
        const double* r = rows + static_cast<std::ptrdiff_t>(i) * fields;
        method::Seen s;
        s.copies = static_cast<int>(r[0]);
        s.seconds = r[1] / 1e3;
        s.one_copy_seconds = r[2] / 1e3;
        s.slow_share = r[3];
        s.calls = static_cast<std::int64_t>(r[4]);
        s.calls_apart = static_cast<std::int64_t>(r[5]);
        s.runs_per_call = static_cast<int>(r[6]);
        s.one_copy_runs_per_call = static_cast<int>(r[7]);
        s.halves_apart = unsteady ? pelmora_row_halves_apart(i) : 0;
        seen.push_back(s);
    }
    return hand_out(method::seen_verdict(seen, hidden != 0, resolution_ms / 1e3));
}

} // extern "C"
