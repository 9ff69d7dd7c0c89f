// The math routines: exact cases, symmetries, the edges of their scaling
// loops, and their accuracy against the platform's.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "tests/support/same_bits.h"
#include "whetstone/whetstone_internal.h"

namespace {

namespace w = wstone;
using float_bits::bits;
using float_bits::same_bits;

TEST(MathRoutines, ExactCases)
{
    const float pi_2 = w::pi_2;
    struct Case {
        const char* what;
        float actual;
        float expected;
    };
    const Case cases[] = {
        {"fabs(2.5)", float(w::fabs(2.5)), 2.5f},
        {"fabs(-2.5)", float(w::fabs(-2.5)), 2.5f},
        // 0 is not greater than 0: both zeros are negated.
        {"fabs(+0)", float(w::fabs(0.0)), -0.0f},
        {"fabs(-0)", float(w::fabs(-0.0)), 0.0f},
        {"sin(0)", w::sin(0.0f), 0.0f},
        {"sin(pi_2)", w::sin(pi_2), 1.0f},
        {"cos(0)", w::cos(0.0f), 1.0f},
        // x_norm exactly 2.0: the quarter-turn fold gives 0.
        {"sin(2 pi_2)", w::sin(2 * pi_2), 0.0f},
        // x_norm exactly 4.0: left by the whole-turn step, folded twice to 0.
        {"sin(4 pi_2)", w::sin(4 * pi_2), 0.0f},
        // x_norm exactly 7.0: one whole turn off, then folded to -1.
        {"sin(7 pi_2)", w::sin(7 * pi_2), -1.0f},
        {"atan(0)", w::atan(0.0f), 0.0f},
        {"sqrt(1)", w::sqrt(1.0f), 1.0f},
        {"sqrt(0.25)", w::sqrt(0.25f), 0.5f},
        {"sqrt(4)", w::sqrt(4.0f), 2.0f},
        {"sqrt(9)", w::sqrt(9.0f), 3.0f},
        {"sqrt(16)", w::sqrt(16.0f), 4.0f},
        {"sqrt(100)", w::sqrt(100.0f), 10.0f},
        {"exp(0)", w::exp(0.0f), 1.0f},
        {"log10(100)", float(w::log10(100.0f)), 2.0f},
        // Outside the domains: 0.0, of either sign of the argument.
        {"sqrt(0)", w::sqrt(0.0f), 0.0f},
        {"sqrt(-4)", w::sqrt(-4.0f), 0.0f},
        {"exp(88.5)", w::exp(88.5f), 0.0f},
        {"exp(-88.5)", w::exp(-88.5f), 0.0f},
        {"exp(100)", w::exp(100.0f), 0.0f},
        {"log10(0)", float(w::log10(0.0f)), 0.0f},
        {"log10(-1)", float(w::log10(-1.0f)), 0.0f},
        {"log(0)", w::log(0.0f), 0.0f},
        {"log(-5)", w::log(-5.0f), 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(same_bits(c.actual, bits(c.expected))) << c.what;
}

TEST(MathRoutines, OddFunctionsAreExactlySymmetric)
{
    for (float a = 0.0f; a < 20.0f; a += 0.001f) {
        ASSERT_EQ(bits(w::sin(-a)), bits(-w::sin(a))) << a;
        ASSERT_EQ(bits(w::atan(-a)), bits(-w::atan(a))) << a;
    }
}

TEST(MathRoutines, AtanReflectsAtOneAndStaysBelowPi2)
{
    const float pi_2 = w::pi_2;
    // |x| = 1 is reflected although it is not inverted: the result is still
    // pi/4 and atan(-1) its negation.
    EXPECT_NEAR(w::atan(1.0f), std::numbers::pi / 4, 2e-7);
    EXPECT_EQ(bits(w::atan(-1.0f)), bits(-w::atan(1.0f)));
    for (float a : {10.0f, 1e4f, 1e10f, 1e30f, std::numeric_limits<float>::max()}) {
        EXPECT_LE(w::atan(a), pi_2) << a;
        EXPECT_NEAR(w::atan(a), std::atan(double(a)), 2e-7) << a;
    }
    EXPECT_EQ(w::atan(1e30f), pi_2);
}

TEST(MathRoutines, ExpScalesByEAndTakesReciprocalsOfNegatives)
{
    // exp(1) takes one step of the scaling loop, to the polynomial at -1.
    EXPECT_NEAR(w::exp(1.0f), std::numbers::e, 3e-6);
    const float big = w::exp(88.0f);
    EXPECT_TRUE(std::isfinite(big));
    EXPECT_NEAR(big / std::exp(88.0), 1.0, 4e-6);
    for (float a = 0.125f; a < 80.0f; a *= 1.5f)
        EXPECT_EQ(bits(w::exp(-a)), bits(float(w::ext{1.0} / w::exp(a)))) << a;
}

TEST(MathRoutines, LogarithmsNearOneAndTen)
{
    // log10(1) misses 0 by the polynomial's small error.
    const w::ext at_one = w::log10(1.0f);
    EXPECT_TRUE(at_one > w::ext{0.0});
    EXPECT_TRUE(at_one < w::ext{2e-7});
    // 10 takes one step up: x_log 1.5 and x_norm 1, the same polynomial.
    EXPECT_TRUE(w::log10(10.0f) == at_one + w::ext{1.0});
    // log rounds once, after multiplying the unrounded sum.
    EXPECT_EQ(bits(w::log(1.0f)), bits(float(at_one * 2.302585093)));
    // The sum comes back unrounded: for some arguments it is not a float.
    bool wider_than_float = false;
    for (float a = 1.5f; a < 10.0f; a += 1.0f)
        wider_than_float = wider_than_float || w::log10(a) != w::ext{float(w::log10(a))};
    EXPECT_TRUE(wider_than_float);
}

TEST(MathRoutines, InfinityAndNanEndTheScalingLoops)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(w::sqrt(inf), inf);
    EXPECT_EQ(w::log10(inf), inf);
    EXPECT_EQ(w::log(inf), inf);
    EXPECT_EQ(w::exp(inf), 0.0f);
    EXPECT_TRUE(std::isnan(w::sqrt(nan)));
    EXPECT_TRUE(std::isnan(float(w::log10(nan))));
}

// Each routine against the platform's function over its range. The bounds
// are the routine's own accuracy plus what rounding its float argument,
// stored steps and result can add.
TEST(MathRoutines, AgreeWithThePlatformWithinTheirAccuracy_Sweep)
{
    struct Sweep {
        const char* name;
        std::function<double(float)> routine;
        double (*oracle)(double);
        double from, to, step; // step > 1: multiplicative
        double bound;
        bool relative;
    };
    const auto fsin = [](float a) { return double(w::sin(a)); };
    const auto fcos = [](float a) { return double(w::cos(a)); };
    const auto fatan = [](float a) { return double(w::atan(a)); };
    const auto fsqrt = [](float a) { return double(w::sqrt(a)); };
    const auto fexp = [](float a) { return double(w::exp(a)); };
    const auto flog10 = [](float a) { return double(w::log10(a)); };
    const auto flog = [](float a) { return double(w::log(a)); };
    const Sweep sweeps[] = {
        // Polynomial 5e-8, plus what the roundings of the stored x_norm, x_2
        // and y add (up to half a unit of the result each).
        {"sin", fsin, std::sin, -std::numbers::pi / 2, std::numbers::pi / 2, 1e-5, 1e-7, false},
        // cos passes x + pi_2 rounded to float: up to 1.2e-7 more.
        {"cos", fcos, std::cos, -std::numbers::pi / 2, std::numbers::pi / 2, 1e-5, 3.5e-7, false},
        // Plus x / pi_2 rounded in up to two quarter turns beyond.
        {"sin", fsin, std::sin, -2 * std::numbers::pi, 2 * std::numbers::pi, 1e-4, 5e-7, false},
        {"cos", fcos, std::cos, -2 * std::numbers::pi, 2 * std::numbers::pi, 1e-4, 5e-7, false},
        // Polynomial 5e-8, result rounding up to 6e-8 near pi/2.
        {"atan", fatan, std::atan, -100.0, 100.0, 1e-4, 2e-7, false},
        // Two Newton steps converge past float precision; what remains is the
        // rounding of each stored y and of the scaled result: one unit.
        {"sqrt", fsqrt, std::sqrt, 1e-30, 1e30, 1.0001, 1.2e-7, true},
        // Polynomial 1e-6 on [-1, 1).
        {"exp", fexp, std::exp, -1.0, 1.0, 1e-5, 1.1e-6, true},
        // Plus up to 44 rounded steps of the power of e.
        {"exp", fexp, std::exp, -87.0, 88.0, 1e-3, 4e-6, true},
        // 1.5e-7 on [1, 10), plus the stored steps of the polynomial.
        {"log10", flog10, std::log10, 1.0, 10.0, 1e-5, 2.5e-7, false},
        // Plus one rounded scaling step per power of ten.
        {"log10", flog10, std::log10, 1e-30, 1e30, 1.0001, 1e-6, false},
        // ln 10 times log10's error, plus the rounding of results up to 69.
        {"log", flog, std::log, 1e-30, 1e30, 1.0001, 6.5e-6, false},
    };
    for (const auto& s : sweeps) {
        double worst = 0.0;
        double worst_at = s.from;
        for (double a = s.from; a < s.to; a = s.step > 1 ? a * s.step : a + s.step) {
            const float arg = float(a);
            const double want = s.oracle(double(arg));
            const double err = std::fabs(s.routine(arg) - want) / (s.relative ? std::fabs(want) : 1.0);
            if (err > worst) {
                worst = err;
                worst_at = arg;
            }
        }
        EXPECT_LE(worst, s.bound) << s.name << " on [" << s.from << ", " << s.to << "], worst at "
                                  << worst_at;
    }
}

} // namespace
