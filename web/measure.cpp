// For the page's Measure: one copy's instance of the two runs, called whole
// from its worker, the state checked after the timed calls, and the
// harness's own statistics (bench/statistics.cpp, linked in), so that the
// page and pelmora-bench share one definition of each.
#include <cstdint>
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

#if defined(PELMORA_MEASURE_SPOILED)
// The page test's build: with more than one copy, the last copy's
// Dhrystone leaves one item wrong from its third call on, so that only a
// check after the timed calls sees it (the first call is untimed).
std::int32_t this_copy = 0;
std::int32_t copies = 1;
std::int32_t calls = 0;
#endif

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
#if defined(PELMORA_MEASURE_SPOILED)
    this_copy = copy;
    copies = count;
#else
    static_cast<void>(copy);
    static_cast<void>(count);
#endif
}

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

double pelmora_slow_factor()
{
    return stats::slow_factor;
}

} // extern "C"
