// The harness's statistics at the edges of their rules: the nearest rank of
// the 5th percentile, the strict limit of the slow share, the gauge's
// verdict from the median of its samples, and the figures of the copies'
// own times: a call's time, its overlap, the share off the processor, by
// copy and by processor, and the steal time from /proc/stat.
#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/statistics.h"

namespace {

// 1 to n, shuffled: the k-th fastest is k.
std::vector<double> ranks(int n)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 1.0);
    std::shuffle(v.begin(), v.end(), std::mt19937(static_cast<unsigned>(n)));
    return v;
}

TEST(FifthPercentile, IsTheCeilingOfOneTwentiethFastest)
{
    struct Case {
        int n;
        double expected; // the rank, as every value is its own rank
    };
    for (const Case& c : {Case{1, 1}, Case{19, 1}, Case{20, 1}, Case{21, 2}, Case{40, 2}, Case{41, 3},
                          Case{200, 10}, Case{201, 11}}) {
        const std::vector<double> v = ranks(c.n);
        EXPECT_EQ(stats::fifth_percentile(v), c.expected) << c.n << " values";
        EXPECT_EQ(stats::minimum(v), 1.0) << c.n << " values";
    }
}

TEST(FifthPercentile, CountsTiesAsRanksOfTheirOwn)
{
    struct Case {
        std::vector<double> v;
        double expected;
    };
    // 41 values: the 3rd fastest. Two ties below it, then a tie across it.
    std::vector<double> below(41, 9.0);
    below[0] = below[1] = 1.0;
    below[2] = 2.0;
    std::vector<double> across(41, 9.0);
    across[0] = 1.0;
    across[1] = across[2] = across[3] = 2.0;
    for (const Case& c : {Case{below, 2.0}, Case{across, 2.0}, Case{std::vector<double>(21, 4.5), 4.5},
                          Case{std::vector<double>(200, 0.25), 0.25}}) {
        std::vector<double> v = c.v;
        std::reverse(v.begin(), v.end());
        EXPECT_EQ(stats::fifth_percentile(v), c.expected) << v.size() << " values";
    }
}

TEST(SlowShare, CountsOnlyTimesAboveTheLimit)
{
    struct Case {
        std::vector<double> v;
        double expected;
    };
    // 1.3 x 10 is 13 exactly, so 13 is at the limit and not slow.
    for (const Case& c : {Case{{10}, 0}, Case{{13, 10, 13.5, 20}, 0.5}, Case{{10, 13, 13, 13}, 0},
                          Case{{7, 7, 7, 7, 7}, 0}, Case{{20, 10, 30, 40, 10}, 0.6}}) {
        EXPECT_DOUBLE_EQ(stats::slow_share(c.v), c.expected) << c.v.size() << " values from " << c.v.front();
    }
}

// 2n repetitions: the k-th of each half k ms, those from the first 1 + d.
std::vector<double> interleaved(std::size_t n, double d)
{
    std::vector<double> v;
    for (std::size_t k = 1; k <= n; ++k) {
        v.push_back((1 + d) * static_cast<double>(k));
        v.push_back(static_cast<double>(k));
    }
    return v;
}

TEST(HalvesApart, ComparesTheOddAndEvenRepetitionsFifthPercentiles)
{
    struct Case {
        std::vector<double> times;
        double apart;
        const char* what;
    };
    std::vector<double> drift = interleaved(30, 0);
    for (std::size_t i = 0; i < 30; ++i)
        drift[i] *= 1.5; // the first half slow: each half still has its fast repetitions
    std::vector<double> second_slow = interleaved(30, 0);
    for (std::size_t i = 1; i < second_slow.size(); i += 2)
        second_slow[i] *= 1.04;
    std::vector<double> one_short = interleaved(20, 0.5);
    one_short.pop_back();
    for (const Case& c : {
             Case{interleaved(20, 0.03), 0.03, "the first, third, ... 3% slower"},
             Case{second_slow, 0.04, "the second, fourth, ... 4% slower"},
             Case{interleaved(40, 0), 0, "alike"},
             Case{drift, 0, "a slow first half shows in neither"},
             // p5 of 30 is the 2nd fastest of each: 2 * 1.1 against 2.
             Case{interleaved(30, 0.1), 0.1, "nearest rank in each half"},
             Case{one_short, 0, "19 in one half: too few to judge"},
             Case{{}, 0, "none"},
         })
        EXPECT_NEAR(stats::halves_apart(c.times), c.apart, 1e-12) << c.what;
}

// ---- The copies' own times

using stats::CopyCall;

TEST(OwnTime, AddsEachCopysWorkOverItsOwnTime)
{
    struct Case {
        std::vector<CopyCall> copies;
        double expected; // N / (sum of 1 / own time)
    };
    for (const Case& c : {
             Case{{{0, 2, 2, 0}}, 2},
             Case{{{0.5, 2.5, 2, 0}}, 2},                     // its own start, not the release
             Case{{{0, 1, 1, 0}, {0, 1, 1, 1}}, 1},
             Case{{{0, 1, 1, 0}, {0, 3, 3, 1}}, 1.5},         // 2 / (1 + 1/3)
             Case{{{0.25, 1.25, 1, 0}, {0, 4, 4, 1}, {1, 5, 4, 2}}, 2}, // 3 / (1 + 1/4 + 1/4)
         }) {
        EXPECT_DOUBLE_EQ(stats::own_time(c.copies), c.expected) << c.copies.size() << " copies";
    }
}

TEST(Overlap, IsTheShareOfTheSpanInWhichEveryCopyRan)
{
    struct Case {
        std::vector<CopyCall> copies;
        double expected;
    };
    for (const Case& c : {
             Case{{{0, 10, 10, 0}}, 1},
             Case{{{1, 10, 9, 0}}, 0.9},                  // from the release, not the copy's start
             Case{{{0, 10, 10, 0}, {0, 10, 10, 1}}, 1},
             Case{{{0, 10, 10, 0}, {0, 8, 8, 1}}, 0.8},   // the first end
             Case{{{0, 10, 10, 0}, {2, 10, 8, 1}}, 0.8},  // the last start
             Case{{{1, 9, 8, 0}, {0, 10, 10, 1}, {2, 8, 6, 2}}, 0.6},
             Case{{{0, 4, 4, 0}, {5, 10, 5, 1}}, 0},      // never together
         }) {
        EXPECT_DOUBLE_EQ(stats::overlap(c.copies), c.expected) << c.copies.size() << " copies";
    }
}

TEST(OffProcessor, IsOneLessProcessorTimeOverWallTime)
{
    struct Case {
        std::vector<CopyCall> copies;
        double expected;
    };
    for (const Case& c : {
             Case{{{0, 10, 10, 0}}, 0},
             Case{{{0, 10, 7.5, 0}}, 0.25},
             Case{{{2, 10, 4, 0}}, 0.5},                      // over its own time
             Case{{{0, 10, 10, 0}, {0, 10, 5, 1}}, 0.25},     // over all copies' time together
             Case{{{0, 30, 30, 0}, {0, 10, 0, 1}}, 0.25},     // weighted by wall time
             Case{{{0, 10, 10.5, 0}}, 0},                     // clocks that disagree a little
             Case{{{0, 0, 0, 0}}, 0},
         }) {
        EXPECT_DOUBLE_EQ(stats::off_processor(c.copies), c.expected) << c.copies.size() << " copies";
    }
}

TEST(RunsPerSecond, AddsEachCopysRunsOverItsOwnTime)
{
    struct Case {
        std::vector<CopyCall> copies;
        std::vector<std::int64_t> runs;
        double expected;
    };
    for (const Case& c : {
             Case{{{0, 2, 2, 0}}, {10}, 5},
             Case{{{1, 3, 2, 0}}, {10}, 5},                        // from its own start
             Case{{{0, 2, 2, 0}, {0.5, 4.5, 4, 1}}, {10, 10}, 7.5}, // 10 / 2 + 10 / 4
         }) {
        EXPECT_DOUBLE_EQ(stats::runs_per_second(c.copies, c.runs), c.expected) << c.copies.size() << " copies";
    }
}

TEST(Timing, GathersCallsCopiesAndProcessors)
{
    stats::Timing t;
    stats::add_call(t, {{0, 10, 10, 2}, {0, 10, 9, 0}});  // overlap 1
    stats::add_call(t, {{0, 10, 4, 0}, {1, 9, 8, 2}});    // overlap 0.8, copy 1 off 60%
    stats::add_call(t, {{0, 10, 10, 2}, {0, 10, 10, 0}}); // overlap 1
    EXPECT_EQ(t.calls, 3);
    EXPECT_EQ(t.calls_apart, 1);
    EXPECT_DOUBLE_EQ(t.worst_overlap, 0.8);
    EXPECT_DOUBLE_EQ(t.worst_share, 0.6);
    EXPECT_EQ(t.worst_copy, 0);
    EXPECT_DOUBLE_EQ(t.cpu, 51);
    EXPECT_DOUBLE_EQ(t.wall, 58);
    EXPECT_DOUBLE_EQ(stats::off_processor(t), 1 - 51.0 / 58.0);
    const std::vector<stats::ProcessorShare> shares = stats::processor_shares(t);
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0].processor, 0);
    EXPECT_DOUBLE_EQ(shares[0].off_processor, 1 - 23.0 / 30.0);
    EXPECT_EQ(shares[1].processor, 2);
    EXPECT_DOUBLE_EQ(shares[1].off_processor, 1 - 28.0 / 28.0);
}

TEST(Timing, AtTheOverlapLimitIsTogether)
{
    stats::Timing t;
    stats::add_call(t, {{0, 100, 100, 0}, {0, 95, 95, 1}}); // exactly 95%
    stats::add_call(t, {{0, 100, 100, 0}, {0, 94, 94, 1}});
    EXPECT_EQ(t.calls_apart, 1);
    EXPECT_DOUBLE_EQ(t.worst_overlap, 0.94);
}

// The 5th-percentile overlap is the ceil(n / 20)-th worst call's: with
// 40 calls the second worst, not the worst; with 20, the worst.
TEST(Timing, TheFifthPercentileOverlapIsTheCeilNOver20thWorstCall)
{
    EXPECT_DOUBLE_EQ(stats::overlap_fifth_percentile(stats::Timing{}), 1);
    stats::Timing forty, twenty;
    for (int i = 0; i < 40; ++i) {
        const double second = i == 7 ? 50 : i == 30 ? 90 : i == 12 ? 93 : 100; // overlaps 0.5, 0.9, 0.93, else 1
        stats::add_call(forty, {{0, 100, 100, 0}, {0, second, second, 1}});
        if (i < 20)
            stats::add_call(twenty, {{0, 100, 100, 0}, {0, second, second, 1}});
    }
    EXPECT_DOUBLE_EQ(forty.worst_overlap, 0.5);
    EXPECT_DOUBLE_EQ(stats::overlap_fifth_percentile(forty), 0.9);
    EXPECT_DOUBLE_EQ(stats::overlap_fifth_percentile(twenty), 0.5);
}

TEST(ProcStat, ReadsEachProcessorsTotalAndStealTime)
{
    const std::string text = "cpu  10 0 10 100 0 0 0 5 0 0\n"
                             "cpu0 1 2 3 4 5 6 7 8 9 10\n"
                             "cpu12 100 0 0 900 0 0 0 0 7 7\n"
                             "intr 123 4\n"
                             "cpux 1 1\n";
    const std::vector<stats::ProcessorTicks> ticks = stats::parse_proc_stat(text);
    ASSERT_EQ(ticks.size(), 2u);
    // user to steal; guest and guest_nice are in user and nice already.
    EXPECT_EQ(ticks[0].processor, 0);
    EXPECT_EQ(ticks[0].total, 36u);
    EXPECT_EQ(ticks[0].steal, 8u);
    EXPECT_EQ(ticks[1].processor, 12);
    EXPECT_EQ(ticks[1].total, 1000u);
    EXPECT_EQ(ticks[1].steal, 0u);
}

TEST(ProcStat, StealShareIsOverTheGivenProcessorsOnly)
{
    const std::vector<stats::ProcessorTicks> before = {{0, 1000, 10}, {1, 1000, 0}, {2, 1000, 0}};
    const std::vector<stats::ProcessorTicks> after = {{0, 1100, 30}, {1, 1300, 0}, {2, 1100, 100}};
    struct Case {
        std::vector<int> processors;
        double expected;
    };
    for (const Case& c : {Case{{0}, 0.2}, Case{{0, 1}, 0.05}, Case{{2}, 1}, Case{{}, 0}, Case{{7}, 0}}) {
        EXPECT_DOUBLE_EQ(stats::steal_share(before, after, c.processors), c.expected) << c.processors.size();
    }
    // A processor whose counts went back (it went offline) counts for none.
    EXPECT_DOUBLE_EQ(stats::steal_share(after, before, {0, 1, 2}), 0);
}

} // namespace
