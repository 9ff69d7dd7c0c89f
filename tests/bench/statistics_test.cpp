// The harness's statistics at the edges of their rules: the nearest rank of
// the 5th percentile, the strict limit of the slow share, and the gauge's
// verdict from the median of its samples.
#include <algorithm>
#include <numeric>
#include <random>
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

TEST(GaugeVerdict, ComesFromTheMedianOfTheSamples)
{
    struct Case {
        std::vector<double> samples;
        double above;
        bool contended;
    };
    for (const Case& c : {
             Case{{2, 2, 2}, 0, false},
             Case{{1.0, 1.2}, 0.1, true},             // two: the middle of both
             Case{{1, 1, 1, 1, 10}, 0, false},        // one outlier moves the mean, not the median
             Case{{3, 1, 1.04, 1.02}, 0.03, false},   // even count: the two middle ones
             Case{{1.3, 1, 1.2}, 0.2, true},
             Case{{1, 1.04, 1.3, 1.3, 1.01}, 0.04, false}, // quiet below the 5% line
             Case{{1, 1.06, 1.3, 1.3, 1.01}, 0.06, true},
         }) {
        const stats::GaugeVerdict verdict = stats::gauge_verdict(c.samples);
        EXPECT_NEAR(verdict.median_above_minimum, c.above, 1e-12) << c.samples.size() << " samples";
        EXPECT_EQ(verdict.contended, c.contended) << c.samples.size() << " samples";
    }
}

} // namespace
