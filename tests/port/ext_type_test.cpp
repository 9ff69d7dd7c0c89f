// What port::ext claims to be, checked on the arithmetic it runs. The build
// hands this test the arithmetic it was configured with as a definition of
// its own (PELMORA_CONFIGURED_ARITHMETIC, the cache option's value), apart
// from the macros that port.h reads, so a configuration that asks for one
// arithmetic and builds another fails here: the type, its significand's
// width and its name must all be the configured one's. A build cannot claim
// x87 or software extended and compute in double (or in quadruple or
// double-double, which are wider still).
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

#include <gtest/gtest.h>

#include "port/port.h"

namespace {

using port::ext;

constexpr std::string_view configured = PELMORA_CONFIGURED_ARITHMETIC;

// What each configuration's ext is: its name, its significand's width, and
// whether it is the hardware's own long double, double, or a type of the
// program's (the software arithmetic).
struct Claim {
    std::string_view configured, name;
    int digits;
    bool hardware_long_double, hardware_double;
};
constexpr Claim claims[] = {
    {"x87", "x87 extended", 64, true, false},
    {"double", "double", 53, false, true},
    {"software", "software extended", 64, false, false},
};

const Claim* configured_claim()
{
    for (const Claim& c : claims)
        if (c.configured == configured)
            return &c;
    return nullptr;
}

TEST(ExtType, TypeAndNameAreTheConfiguredArithmetics)
{
    const Claim* claim = configured_claim();
    ASSERT_NE(claim, nullptr) << "no claim for the configured arithmetic '" << configured << "'";
    EXPECT_EQ(std::string_view(port::arithmetic), claim->name);
    EXPECT_EQ((std::is_same_v<ext, long double>), claim->hardware_long_double);
    EXPECT_EQ((std::is_same_v<ext, double>), claim->hardware_double);
    // The software type is a class of the program's, not any floating type
    // of the compiler's.
    EXPECT_EQ(std::is_floating_point_v<ext>, claim->hardware_long_double || claim->hardware_double);
    if (claim->hardware_long_double || claim->hardware_double) {
        EXPECT_EQ(std::numeric_limits<ext>::digits, claim->digits);
    }
}

// With a significand of p bits: 1 + 2^(1-p) is the next value above 1;
// 1 + 2^-p is exactly halfway and rounds to even, to 1; and adding 2^-p
// twice, rounding each time, stays at 1. A wider type keeps 1 + 2^(1-p)
// from the last sum, a narrower one loses the first.
TEST(ExtType, SignificandHasTheConfiguredWidth)
{
    const Claim* claim = configured_claim();
    ASSERT_NE(claim, nullptr) << "no claim for the configured arithmetic '" << configured << "'";
    const int p = claim->digits;
    // Volatile, so the sums are worked out at run time by the arithmetic
    // under test rather than by the compiler.
    volatile double one = 1.0;
    volatile double ulp = std::ldexp(1.0, 1 - p);
    volatile double half_ulp = std::ldexp(1.0, -p);

    EXPECT_TRUE(ext{one} + ext{ulp} != ext{one});
    EXPECT_TRUE(ext{one} + ext{half_ulp} == ext{one});
    EXPECT_TRUE((ext{one} + ext{half_ulp}) + ext{half_ulp} == ext{one});
    // One ulp above 1, a further half ulp is a tie that rounds up to even.
    EXPECT_TRUE((ext{one} + ext{ulp}) + ext{half_ulp} == ext{one} + ext{2.0 * ulp});

    // The width measured, and shown in the test's output: the number of
    // halvings of 1 that still change 1 + x, plus the leading bit.
    int bits = 1;
    volatile double x = 0.5;
    while (ext{one} + ext{x} != ext{one} && bits < 200) {
        ++bits;
        x = x / 2;
    }
    std::printf("%s: a %d-bit significand\n", port::arithmetic, bits);
    ::testing::Test::RecordProperty("significand_bits", bits);
    EXPECT_EQ(bits, p);
}

// Truncation toward zero, and the lowest value outside the range, as the
// x87 integer store gives it. Every value here is a double, so the table
// holds for any ext.
TEST(ExtType, TruncationLimits)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr std::int16_t min16 = std::numeric_limits<std::int16_t>::min();
    constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();
    struct Case {
        double q;
        std::int16_t to16;
        std::int32_t to32;
    };
    const Case cases[] = {
        {0.0, 0, 0},
        {-0.0, 0, 0},
        {0.999, 0, 0},
        {-0.999, 0, 0},
        {2.5, 2, 2},
        {-2.5, -2, -2},
        {32767.0, 32767, 32767},
        {32767.99, 32767, 32767},
        {32768.0, min16, 32768},
        {-32768.0, min16, -32768},
        {-32768.99, min16, -32768},
        {-32769.0, min16, -32769},
        {65536.0, min16, 65536},
        {2147483647.0, min16, 2147483647},
        {2147483647.5, min16, 2147483647},
        {2147483648.0, min16, min32},
        {-2147483648.0, min16, min32},
        {-2147483648.5, min16, min32},
        {-2147483649.0, min16, min32},
        {1e300, min16, min32},
        {-1e300, min16, min32},
        {inf, min16, min32},
        {-inf, min16, min32},
        {nan, min16, min32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(port::trunc_int16(ext{c.q}), c.to16) << c.q;
        EXPECT_EQ(port::trunc_int32(ext{c.q}), c.to32) << c.q;
    }
}

} // namespace
