// The program's own start-up sets the precision that its float expressions
// are evaluated with. The program's main (renamed) runs in a thread of its
// own whose x87 precision control is set to 53 bits (0x027F) first, as
// Windows starts its threads (Wine and Linux start them at 64 bits, so the
// test sets it itself). A thread's control word is its own, so the test's
// main thread keeps its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "whetstone/state_check.h"
#include "whetstone/whetstone.h"

int pelmora_main(); // driver/main.cpp's main, renamed for this test

namespace {

#if !defined(PELMORA_EXTENDED_SOFTWARE) && !defined(PELMORA_EXTENDED_DOUBLE)

std::uint16_t control_word()
{
    std::uint16_t c;
    __asm__ volatile("fnstcw %0" : "=m"(c));
    return c;
}

void set_control_word(std::uint16_t c)
{
    __asm__ volatile("fldcw %0" : : "m"(c));
}

constexpr std::uint16_t double_precision = 0x027F;

// 1 + 2^-63 is above 1 only with a 64-bit significand.
bool has_64_bits()
{
    volatile long double one = 1.0L;
    volatile long double least = 0x1p-63L;
    return one + least != one;
}

TEST(ProgramStart_WholeRun, SetsExtendedPrecisionWhateverTheThreadStartedWith)
{
    // The scripted clock's readings; its waits end at once on the null
    // device.
#if defined(_WIN32)
    ASSERT_EQ(_putenv_s("PELMORA_TEST_CLOCK", "10:00:00.00 10:00:01.00 10:00:01.00 10:00:02.00"), 0);
    ASSERT_NE(std::freopen("NUL", "r", stdin), nullptr);
#else
    ASSERT_EQ(setenv("PELMORA_TEST_CLOCK", "10:00:00.00 10:00:01.00 10:00:01.00 10:00:02.00", 1), 0);
    ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
#endif

    // At 53 bits the arithmetic loses the last 11 bits of its significand.
    // (The whole run's state happens to come out the same, so the run state
    // alone cannot show the precision.)
    bool wide_at_53 = true;
    std::thread([&] {
        set_control_word(double_precision);
        wide_at_53 = has_64_bits();
    }).join();
    EXPECT_FALSE(wide_at_53);

    int status = -1;
    std::uint16_t during = 0;
    bool wide = false;
    std::string state = "not run";
    std::thread([&] {
        set_control_word(double_precision);
        status = pelmora_main();
        during = control_word();
        wide = has_64_bits();
        state = check_whetstone_state();
    }).join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(during & 0x0300, 0x0300) << std::hex << during;
    EXPECT_TRUE(wide);
    EXPECT_EQ(state, "");
}

#else

TEST(ProgramStart_WholeRun, SetsExtendedPrecisionWhateverTheThreadStartedWith)
{
    GTEST_SKIP() << "only the x87 arithmetic has a precision control";
}

#endif

} // namespace
