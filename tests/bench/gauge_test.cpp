// How the reference loop takes a sample: the fastest of three timings in a
// row, each sample kept in order.
#include <vector>

#include <gtest/gtest.h>

#include "bench/gauge.h"

namespace {

std::vector<double> script;
std::size_t next = 0;

// Hands out the script's timings in order; at() throws if more are asked for than the script
// holds.
double scripted()
{
    return script.at(next++);
}

TEST(Gauge, ASampleIsTheFastestOfThreeTimingsInARow)
{
    struct Case {
        std::vector<double> timings;
        double expected;
    };
    // The first case has a fourth timing, 0.5, faster than the rest: the result must be 1, as only
    // 3, 1 and 2 belong to the sample.
    for (const Case& c : {Case{{3, 1, 2, 0.5}, 1}, Case{{1, 2, 3}, 1}, Case{{3, 2, 1}, 1}, Case{{2, 2, 2}, 2}}) {
        script = c.timings;
        next = 0;
        EXPECT_EQ(gauge::fastest_of_three(scripted), c.expected) << c.timings.front();
        EXPECT_EQ(next, 3u) << "timings taken";
    }
}

TEST(Gauge, ASampleGoesThroughTheFastestOfThree)
{
    script = {0.003, 0.001, 0.002, 0.0005};
    next = 0;
    EXPECT_EQ(gauge::sample(scripted), 0.001);
    EXPECT_EQ(next, 3u) << "timings taken";
    EXPECT_EQ(gauge::samples().back(), 0.001);
}

TEST(Gauge, EverySampleIsKept)
{
    // Samples add up across the tests of a process, so only the growth is checked.
    const std::size_t before = gauge::samples().size();
    gauge::sample();
    gauge::sample();
    ASSERT_EQ(gauge::samples().size(), before + 2);
    for (std::size_t i = before; i < before + 2; ++i)
        EXPECT_GT(gauge::samples()[i], 0);
}

} // namespace
