#include "driver/timing.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "driver/clock.h"

namespace {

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
    for (const auto& c : cases)
        EXPECT_EQ(elapsed_hundredths(c.start, c.end), c.count)
            << int{c.start.ti_hour} << ":" << int{c.start.ti_min} << ":" << int{c.start.ti_sec} << "."
            << int{c.start.ti_hund} << " to " << int{c.end.ti_hour} << ":" << int{c.end.ti_min} << ":"
            << int{c.end.ti_sec} << "." << int{c.end.ti_hund};
}

// Sets the process's time zone to a POSIX rule, or (null) leaves it with
// none.
void set_zone(const char* rule)
{
#if defined(_WIN32)
    _putenv_s("TZ", rule != nullptr ? rule : "");
    _tzset();
#else
    if (rule != nullptr)
        setenv("TZ", rule, 1);
    else
        unsetenv("TZ");
    tzset();
#endif
}

// The clock reads the time of day in UTC, so that no zone and no
// daylight-saving change can bend a run: its fields agree with the system's
// seconds since the epoch, modulo one day, in zones ahead of UTC and behind
// it, with and without daylight saving in effect. The rules need no zone
// data.
TEST(Clock, ReadsTheTimeOfDayInUtcWhateverTheZone)
{
    const char* const zones[] = {
        "UTC0",
        "XST-9",                        // 9 hours ahead
        "YST+5YDT,M3.2.0,M11.1.0",      // 5 behind, 4 in a northern summer
        "ZST-9:30ZDT,M10.1.0,M4.1.0/3", // 9:30 ahead, 10:30 in a southern summer
        "WST+11:45",                    // 11:45 behind
    };
    const char* const started = std::getenv("TZ");
    const std::string saved = started != nullptr ? started : "";
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        set_zone(zone);
        const long before = static_cast<long>(std::time(nullptr) % 86400);
        dos::time now{};
        dos::gettime(&now);
        const long after = static_cast<long>(std::time(nullptr) % 86400);

        EXPECT_LE(now.ti_hour, 23);
        EXPECT_LE(now.ti_min, 59);
        EXPECT_LE(now.ti_sec, 59);
        EXPECT_LE(now.ti_hund, 99);
        const long read = now.ti_hour * 3600L + now.ti_min * 60L + now.ti_sec;
        // Between the two system readings, allowing for midnight between them.
        EXPECT_TRUE(read == before || read == after || (before <= read && read <= after))
            << read << " s into the day, the system says " << before << " to " << after;
    }
    set_zone(started != nullptr ? saved.c_str() : nullptr);
}

TEST(Rate, TruncatesTowardZero)
{
    const std::pair<std::uint32_t, std::int32_t> cases[] = {
        {1, 30000000}, {7, 4285714}, {270, 111111}, {1500, 20000}, {2999, 10003},
        {60000, 500}, {360000, 83},  {8639999, 3},  {30000000, 1}, {30000001, 0},
        {4294967295u, 0}};
    for (auto [count, expected] : cases)
        EXPECT_EQ(rate(count), expected) << "count " << count;
}

TEST(Rate, EqualsTheWholeQuotientForEveryCountOfADay)
{
    for (std::uint32_t count = 1; count < 8640000; ++count)
        if (rate(count) != static_cast<std::int32_t>(30000000 / count))
            FAIL() << "count " << count << " gives " << rate(count);
}

} // namespace
