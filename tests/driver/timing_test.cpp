/*
 * Checks the arithmetic between two clock readings and a printed rate: elapsed_hundredths turns a
 * start and an end into hundredths of a second, and rate divides 30000000 by such a count. Both
 * are tested against fixed tables, and rate also against plain division over a whole day's counts.
 */
#include "driver/timing.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "driver/clock.h"

namespace {

// Each value is cut to eight bits unchecked, so callers must pass real clock fields.
dos::time at(int hour, int min, int sec, int hund)
{
    dos::time t{};
    t.ti_hour = static_cast<std::uint8_t>(hour);
    t.ti_min = static_cast<std::uint8_t>(min);
    t.ti_sec = static_cast<std::uint8_t>(sec);
    t.ti_hund = static_cast<std::uint8_t>(hund);
    return t;
}

TEST(Elapsed, SumsTheFieldDifferencesAndCorrectsForMidnight)
{
    struct Case {
        dos::time start, end;
        std::uint32_t count;
    };
    // The first row sums to 360000 - 354000 - 5700 - 30 = 270.
    const Case cases[] = {
        // Every field but the hours goes backwards.
        {at(10, 59, 58, 50), at(11, 0, 1, 20), 270},
        // Both readings equal: shorter than one step of the clock.
        {at(12, 34, 56, 78), at(12, 34, 56, 78), 0},
        {at(9, 0, 0, 0), at(9, 10, 0, 0), 60000},
        {at(9, 0, 0, 0), at(10, 0, 0, 0), 360000},
        {at(0, 0, 0, 0), at(23, 59, 59, 99), 8639999},
        // Across midnight the sum is negative (-8639950); one day is added.
        {at(23, 59, 59, 90), at(0, 0, 0, 40), 50},
        {at(23, 0, 0, 0), at(1, 0, 0, 0), 720000},
        // Ending one step before the start time on the next day.
        {at(12, 0, 0, 1), at(12, 0, 0, 0), 8639999},
    };
    // The fields are widened to int because a stream would print eight-bit values as characters.
    for (const auto& c : cases)
        EXPECT_EQ(elapsed_hundredths(c.start, c.end), c.count)
            << int{c.start.ti_hour} << ":" << int{c.start.ti_min} << ":" << int{c.start.ti_sec} << "."
            << int{c.start.ti_hund} << " to " << int{c.end.ti_hour} << ":" << int{c.end.ti_min} << ":"
            << int{c.end.ti_sec} << "." << int{c.end.ti_hund};
}

TEST(Rate, TruncatesTowardZero)
{
    // The last count would be -1 if read as signed, giving -30000000 instead of 0.
    const std::pair<std::uint32_t, std::int32_t> cases[] = {
        {1, 30000000}, {7, 4285714}, {270, 111111}, {1500, 20000}, {2999, 10003},
        {60000, 500}, {360000, 83},  {8639999, 3},  {30000000, 1}, {30000001, 0},
        {4294967295u, 0}};
    for (auto [count, expected] : cases)
        EXPECT_EQ(rate(count), expected) << "count " << count;
}

TEST(Rate, EqualsTheWholeQuotientForEveryCountOfADay)
{
    // Starts at 1, as zero cannot divide; FAIL leaves at the first mismatch.
    for (std::uint32_t count = 1; count < 8640000; ++count)
        if (rate(count) != static_cast<std::int32_t>(30000000 / count))
            FAIL() << "count " << count << " gives " << rate(count);
}

} // namespace
