// For the page's Measure: one copy's instance of the two runs, called whole
// from its worker, the state checked after the timed calls, and the
// harness's own statistics (bench/statistics.cpp, linked in), so that the
// page and pelmora-bench share one definition of each.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/statistics.h"
#include "dhrystone/dhrystone.h"
#include "dhrystone/state_check.h"
#include "port/port.h"
#include "whetstone/state_check.h"
#include "whetstone/whetstone.h"

namespace {

std::string report;

// A row with more slow calls than this share was disturbed.
constexpr double page_slow_share_above = 0.25;
// The copies must run together in at least this share of a row's calls.
constexpr double overlap_calls_at_least = 0.95;
// The timer's step weighs at most this share of a call.
constexpr double timer_share_at_most = 0.005;

#if defined(PELMORA_MEASURE_SPOILED) || defined(PELMORA_MEASURE_FIRST_SPOILED) || defined(PELMORA_MEASURE_DISTURBED)
// The page test's builds. Spoiled: with more than one copy, the last copy's
// Dhrystone leaves one item wrong from its third call on, so that only a
// check after the timed calls sees it (the first call is untimed). First
// spoiled: the last copy's Dhrystone is wrong in its first call alone, the
// untimed one. Disturbed: the clock is scripted (below).
std::int32_t this_copy = 0;
#endif
#if defined(PELMORA_MEASURE_SPOILED) || defined(PELMORA_MEASURE_FIRST_SPOILED)
std::int32_t copies = 1;
std::int32_t calls = 0;
#endif

// A call's copies as the harness's statistics take them: the browser gives
// no processor time.
std::vector<stats::CopyCall> copy_calls(const double* starts, const double* ends, std::int32_t n)
{
    std::vector<stats::CopyCall> v;
    for (std::int32_t i = 0; i < n; ++i)
        v.push_back({starts[i], ends[i], 0.0, 0});
    return v;
}

} // namespace

extern "C" {

const char* pelmora_arithmetic()
{
    return port::arithmetic;
}

double pelmora_dhrystone_work()
{
    return dhrystone_passes;
}

double pelmora_whetstone_work()
{
    return double{whetstone_passes} * whetstone_kwi_per_pass;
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

// `runs` whole runs back to back: the timed call. Nothing else happens
// between the worker's two clock readings.
void pelmora_dhrystone(std::int32_t runs)
{
    for (std::int32_t i = 0; i < runs; ++i)
        drystone();
#if defined(PELMORA_MEASURE_SPOILED)
    calls += 1;
    if (copies > 1 && this_copy == copies - 1 && calls >= 3)
        Int_Glob = static_cast<std::int16_t>(Int_Glob + 1);
#elif defined(PELMORA_MEASURE_FIRST_SPOILED)
    calls += 1;
    if (copies > 1 && this_copy == copies - 1 && calls == 1)
        Int_Glob = static_cast<std::int16_t>(Int_Glob + 1);
#endif
}

void pelmora_whetstone(std::int32_t runs)
{
    for (std::int32_t i = 0; i < runs; ++i)
        Whetstone();
}

// After a timed call: empty when the state the last run left is right,
// otherwise the items that differ. Every run sets up its own state, so each
// leaves the same.
const char* pelmora_check_dhrystone()
{
    report = check_dhrystone_state();
    return report.c_str();
}

const char* pelmora_check_whetstone()
{
    report = check_whetstone_state();
    return report.c_str();
}

// The harness's statistics of n repetition times: 0 the minimum, 1 p5 by
// nearest rank, 2 the median, 3 the slow share.
double pelmora_statistic(std::int32_t which, const double* times, std::int32_t n)
{
    const std::vector<double> v(times, times + n);
    switch (which) {
    case 0:
        return stats::minimum(v);
    case 1:
        return stats::fifth_percentile(v);
    case 2:
        return stats::median(v);
    default:
        return stats::slow_share(v);
    }
}

// One call's time, in seconds, from every copy's own start and end (in
// seconds from the call's release): each copy's own time, combined as
// pelmora-bench combines them.
double pelmora_call_time(const double* starts, const double* ends, std::int32_t n)
{
    return stats::own_time(copy_calls(starts, ends, n));
}

double pelmora_overlap(const double* starts, const double* ends, std::int32_t n)
{
    return stats::overlap(copy_calls(starts, ends, n));
}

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
    std::string contended;
    std::string unsteady;
    char line[256];
    if (hidden != 0)
        contended += "the page was hidden during Measure, and the browser slows a hidden page\n";
    for (std::int32_t i = 0; i < n; ++i) {
        const double* r = rows + static_cast<std::ptrdiff_t>(i) * fields;
        const int copies = static_cast<int>(r[0]);
        const char* what = copies == 1 ? "one copy" : "all copies";
        if (r[3] > page_slow_share_above) {
            std::snprintf(line, sizeof line, "row %d (%s): %.0f%% of its calls were slow, above %.0f%%\n", i + 1, what,
                          100 * r[3], 100 * page_slow_share_above);
            contended += line;
        }
        if (copies > 1 && r[5] > r[4] * (1 - overlap_calls_at_least)) {
            std::snprintf(line, sizeof line, "row %d: the copies ran together for less than %.0f%% of %d of %d calls\n",
                          i + 1, 100 * stats::overlap_at_least, static_cast<int>(r[5]), static_cast<int>(r[4]));
            contended += line;
        }
        if (copies > 1 && r[2] > 0) {
            const double scaling = (copies * r[6] / r[1]) / (r[7] / r[2]);
            if (scaling > copies) {
                std::snprintf(line, sizeof line, "row %d: %d copies ran %.2f times one copy, more than %d can\n", i + 1,
                              copies, scaling, copies);
                unsteady += line;
            }
        }
        if (resolution_ms > timer_share_at_most * r[1]) {
            std::snprintf(line, sizeof line, "row %d: the timer steps by %.3f ms, more than %.1f%% of a call\n", i + 1,
                          resolution_ms, 100 * timer_share_at_most);
            unsteady += line;
        }
    }
    report = !contended.empty() ? "contended\n" + contended + unsteady : !unsteady.empty() ? "unsteady\n" + unsteady : "quiet\n";
    return report.c_str();
}

double pelmora_slow_factor()
{
    return stats::slow_factor;
}

} // extern "C"
