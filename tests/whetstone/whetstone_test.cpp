// The Whetstone modules and procedures, and the run.
#include <cstdint>

#include <gtest/gtest.h>

#include "tests/support/same_bits.h"
#include "whetstone/state_check.h"
#include "whetstone/whetstone.h"
#include "whetstone/whetstone_internal.h"

namespace {

namespace w = wstone;
using float_bits::bits;
using float_bits::from_bits;
using float_bits::same_bits;

// The values the arithmetic of modules 2, 3 and 8 leaves, with every
// intermediate at extended precision and each store rounded once. Rounding
// every operation to float gives other values.
constexpr std::uint32_t after_module_2[] = {0xBD8BF755, 0xBEECDEC8, 0xBF3ACEC0, 0xBF8FDE79};
constexpr std::uint32_t after_module_3[] = {0xBD62A622, 0xBEE5162A, 0xBF360219, 0xBF8D3234};

class Modules : public ::testing::Test {
protected:
    void SetUp() override
    {
        w::t = from_bits(0x3EFFFCB9);
        w::t2 = 2.0f;
    }
};

TEST_F(Modules, PaTakesModuleTwosResultToModuleThrees)
{
    volatile float e[5] = {0.0f};
    for (int n = 0; n < 4; ++n)
        e[n + 1] = from_bits(after_module_2[n]);
    for (int call = 0; call < 140; ++call)
        w::pa(e);
    for (int n = 0; n < 4; ++n)
        EXPECT_TRUE(same_bits(e[n + 1], after_module_3[n])) << "e[" << n + 1 << "]";
    EXPECT_EQ(e[0], 0.0f);
}

TEST_F(Modules, P3UpdatesItsThreeReferences)
{
    volatile float x = 1.0f, y = 1.0f, z = 1.0f;
    w::p3(&x, &y, &z);
    EXPECT_TRUE(same_bits(x, 0x3F7FFCB9));
    EXPECT_TRUE(same_bits(y, 0x3F7FFB16));
    EXPECT_TRUE(same_bits(z, 0x3F7FFBE8));
    for (int call = 1; call < 8990; ++call)
        w::p3(&x, &y, &z);
    EXPECT_TRUE(same_bits(x, 0x3F0C9395));
    EXPECT_TRUE(same_bits(y, 0x3F0C9262));
    EXPECT_TRUE(same_bits(z, 0x3F0C92FC));
}

// The run's weights for modules 1 and 10 are 0, so their loops never turn in
// a run. Given turns, module 1 is module 2's arithmetic on simple variables:
// from the same start, the same turns must leave the same bits.
TEST_F(Modules, ModuleOneGivenTurnsIsModuleTwoOnSimpleVariables)
{
    const std::int16_t n1 = w::n1, n2 = w::n2;
    for (const std::int16_t turns : {std::int16_t{1}, std::int16_t{120}}) {
        w::n1 = turns;
        w::n2 = turns;
        w::run_module(1);
        w::run_module(2);
        const float simple[] = {w::x1, w::x2, w::x3, w::x4};
        for (int n = 0; n < 4; ++n)
            EXPECT_TRUE(same_bits(simple[n], bits(w::e1[n + 1])))
                << turns << " turns, x" << n + 1;
    }
    w::n1 = n1;
    w::n2 = n2;
}

TEST_F(Modules, ModuleTenGivenTurnsEndsAndLeavesJAndK)
{
    const std::int16_t n10 = w::n10;
    w::n10 = 5;
    w::j = 0;
    w::k = 0;
    w::run_module(10);
    EXPECT_EQ(w::j, 2);
    EXPECT_EQ(w::k, 3);
    w::n10 = n10;
}

TEST_F(Modules, P0MovesThroughTheIndices)
{
    w::j = 1;
    w::k = 2;
    w::l = 3;
    w::e1[1] = 1.0f;
    w::e1[2] = 2.0f;
    w::e1[3] = 3.0f;
    const float expected[][3] = {{2.0f, 3.0f, 2.0f}, {3.0f, 2.0f, 3.0f}, {2.0f, 3.0f, 2.0f}};
    for (const auto& row : expected) {
        w::p0();
        EXPECT_EQ(w::e1[1], row[0]);
        EXPECT_EQ(w::e1[2], row[1]);
        EXPECT_EQ(w::e1[3], row[2]);
    }
}

TEST(WhetstoneRun, LeavesTheStateOfOnePass_WholeRun)
{
    // Garbage first: the run sets up everything it relies on, in every pass.
    for (volatile float* v : {&w::x1, &w::x2, &w::x3, &w::x4, &w::t, &w::y, &w::e1[4]})
        *v = 9.0f;
    for (volatile std::int16_t* v : {&w::j, &w::k, &w::l, &w::n4})
        *v = 9;
    // Twice: a second call repeats the same passes from the same values.
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        Whetstone();
        EXPECT_EQ(check_whetstone_state(), "");
    }
}

} // namespace
