/*
 * Computes the figures by which the harness judges its timings: order statistics over repetitions,
 * how well parallel copies overlapped, and how much time they spent off the processor. add_call
 * folds the copies of each call into one Timing, from which the later summaries are read. A
 * separate pair parses snapshots of /proc/stat and takes the steal share between two of them.
 */
#include "bench/statistics.h"

#include <algorithm>
#include <cstddef>
#include <sstream>

namespace stats {

double minimum(const std::vector<double>& v)
{
    // The vector must not be empty, here and in the functions built on this one.
    return *std::min_element(v.begin(), v.end());
}

double fifth_percentile(const std::vector<double>& v)
{
    std::vector<double> sorted = v;
    // ceil(n / 20) in integers: no rounding of 0.05 * n to get wrong.
    const std::size_t rank = std::max<std::size_t>((sorted.size() + 19) / 20, 1);
    // The rank counts from 1: 20 values or fewer give the minimum, 21 to 40 the second smallest.
    // The result is always a measured value, never an interpolated one.
    const auto at = sorted.begin() + static_cast<std::ptrdiff_t>(rank - 1);
    std::nth_element(sorted.begin(), at, sorted.end());
    return *at;
}

double slow_share(const std::vector<double>& v)
{
    // With a factor of 1.5, the times 10, 11, 16 and 20 have the limit 15, so the share is 0.5. A
    // time exactly at the limit is not slow.
    const double limit = slow_factor * minimum(v);
    const auto slow = std::count_if(v.begin(), v.end(), [limit](double x) { return x > limit; });
    return static_cast<double>(slow) / static_cast<double>(v.size());
}

double median(const std::vector<double>& v)
{
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // An even count takes the mean of the middle two: 1, 2, 3, 4 gives 2.5.
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

double halves_apart(const std::vector<double>& v)
{
    // Repetitions are counted from 1, so index 0 belongs to the odd half.
    std::vector<double> odd, even;
    for (std::size_t i = 0; i < v.size(); ++i)
        (i % 2 == 0 ? odd : even).push_back(v[i]);
    if (odd.size() < halves_at_least || even.size() < halves_at_least)
        return 0;
    const double a = fifth_percentile(odd), b = fifth_percentile(even);
    // Larger over smaller makes the result independent of which half was slower.
    return std::max(a, b) / std::min(a, b) - 1;
}

// The harmonic mean of the copies' times: 1 s and 3 s give 2 / (1 + 1/3) = 1.5 s. It needs at
// least one copy, and every duration above zero.
double own_time(const std::vector<CopyCall>& copies)
{
    double speed = 0;
    for (const CopyCall& c : copies)
        speed += 1 / (c.end - c.start);
    return static_cast<double>(copies.size()) / speed;
}

// The part of the span from time zero to the last end in which all copies ran at once. Copies at 0
// to 10 and 1 to 9 give (9 - 1) / 10 = 0.8; copies that never meet give 0.
double overlap(const std::vector<CopyCall>& copies)
{
    double last_start = 0, first_end = copies.front().end, last_end = 0;
    for (const CopyCall& c : copies) {
        last_start = std::max(last_start, c.start);
        first_end = std::min(first_end, c.end);
        last_end = std::max(last_end, c.end);
    }
    if (last_end <= 0)
        return 1;
    return std::max(first_end - last_start, 0.0) / last_end;
}

double off_processor(const std::vector<CopyCall>& copies)
{
    double cpu = 0, wall = 0;
    for (const CopyCall& c : copies) {
        cpu += c.cpu;
        wall += c.end - c.start;
    }
    // The processor clock can read slightly more than the wall clock, so a negative share is cut
    // to 0.
    return wall > 0 ? std::max(1 - cpu / wall, 0.0) : 0;
}

double off_processor(const CopyCall& copy)
{
    return off_processor(std::vector<CopyCall>{copy});
}

void add_call(Timing& t, const std::vector<CopyCall>& copies)
{
    ++t.calls;
    const double o = overlap(copies);
    t.worst_overlap = std::min(t.worst_overlap, o);
    t.overlaps.push_back(o);
    if (o < overlap_at_least)
        ++t.calls_apart;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const CopyCall& c = copies[i];
        t.cpu += c.cpu;
        t.wall += c.end - c.start;
        // A negative worst_copy means none is recorded yet, so the first copy is taken even if its
        // share is 0. Later ties keep the earlier copy.
        if (const double share = off_processor(c); share > t.worst_share || t.worst_copy < 0) {
            t.worst_share = share;
            t.worst_copy = static_cast<int>(i);
        }
        // A copy with no known processor still counts in the totals above.
        if (c.processor < 0)
            continue;
        const auto p = static_cast<std::size_t>(c.processor);
        // Both vectors grow together, because processor_shares indexes them by the same number.
        if (t.processor_cpu.size() <= p) {
            t.processor_cpu.resize(p + 1);
            t.processor_wall.resize(p + 1);
        }
        t.processor_cpu[p] += c.cpu;
        t.processor_wall[p] += c.end - c.start;
    }
}

double overlap_fifth_percentile(const Timing& t)
{
    // Low overlap is the bad end, so the 5th percentile describes the poorer calls. With no calls
    // the answer is full overlap.
    return t.overlaps.empty() ? 1 : fifth_percentile(t.overlaps);
}

double off_processor(const Timing& t)
{
    return t.wall > 0 ? std::max(1 - t.cpu / t.wall, 0.0) : 0;
}

std::vector<ProcessorShare> processor_shares(const Timing& t)
{
    std::vector<ProcessorShare> out;
    for (std::size_t p = 0; p < t.processor_wall.size(); ++p)
        if (t.processor_wall[p] > 0)
            out.push_back({static_cast<int>(p), std::max(1 - t.processor_cpu[p] / t.processor_wall[p], 0.0)});
    return out;
}

// Adds up each copy's own rate: 30 runs in 3 s and 20 runs in 4 s make 10 + 5 = 15. The entries of
// runs must match copies by index.
double runs_per_second(const std::vector<CopyCall>& copies, const std::vector<std::int64_t>& runs)
{
    double total = 0;
    for (std::size_t i = 0; i < copies.size(); ++i)
        total += static_cast<double>(runs[i]) / (copies[i].end - copies[i].start);
    return total;
}

std::vector<ProcessorTicks> parse_proc_stat(const std::string& text)
{
    std::vector<ProcessorTicks> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // "cpu3 user nice system idle iowait irq softirq steal ...": the
        // eighth figure is the steal time.
        if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        // Dropping "cpu" leaves the processor number as the first field. The summary line "cpu"
        // has no digit there and was skipped above.
        std::istringstream fields(line.substr(3));
        ProcessorTicks t{0, 0, 0};
        fields >> t.processor;
        std::uint64_t value = 0;
        for (int i = 0; fields >> value; ++i) {
            // guest and guest_nice are counted in user and nice already.
            if (i < 8)
                t.total += value;
            if (i == 7)
                t.steal = value;
        }
        out.push_back(t);
    }
    return out;
}

double steal_share(const std::vector<ProcessorTicks>& before, const std::vector<ProcessorTicks>& after,
                   const std::vector<int>& processors)
{
    std::uint64_t total = 0, steal = 0;
    for (const ProcessorTicks& a : after) {
        if (std::find(processors.begin(), processors.end(), a.processor) == processors.end())
            continue;
        // A processor missing from the earlier snapshot, or whose counters went backwards, is left
        // out, as the unsigned subtraction would wrap. Totals 1000 to 1200 with steal 10 to 30
        // give 20 / 200 = 0.1.
        for (const ProcessorTicks& b : before)
            if (b.processor == a.processor && a.total >= b.total && a.steal >= b.steal) {
                total += a.total - b.total;
                steal += a.steal - b.steal;
            }
    }
    return total > 0 ? static_cast<double>(steal) / static_cast<double>(total) : 0;
}

} // namespace stats
