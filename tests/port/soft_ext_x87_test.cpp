// The software extended type against the x87 hardware, bit for bit: every
// operation, conversion and comparison on random operands, on operands aimed
// at the hard cases (exponents about 64 apart, exact ties at 64 bits,
// carries out of the top bit, cancellation, narrowing into float's
// subnormals and past its overflow), at the edges of each fast path, and on
// the special values, NaNs' signs and payloads included. x86 only; built
// once per product path.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <bit>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "port/soft_ext.h"
#include "tests/support/x87_fields.h"

namespace {

using port::soft_ext;

static_assert(std::numeric_limits<long double>::digits == 64, "the reference is the x87 format");

constexpr std::uint64_t top = std::uint64_t{1} << 63;

// The x87 format's two fields (tests/support/x87_fields.h), and whether
// the value is a NaN.
struct X87 {
    std::uint64_t sig;
    std::uint16_t sign_exp;
    bool nan;
};

X87 fields(long double x)
{
    const x87_fields::Fields f = x87_fields::fields(x);
    return {f.significand, f.sign_exponent, std::isnan(x)};
}

using x87_fields::from_fields;

// The software value in the x87 format; its exponent must lie in x87's
// normal range, which every operand and result here does.
X87 fields(soft_ext a)
{
    const std::uint16_t sign = a.sign ? 0x8000u : 0u;
    if (a.exp == soft_ext::exp_inf)
        return {a.sig == 0 ? top : a.sig, std::uint16_t(sign | 0x7FFFu), a.sig != 0};
    if (a.sig == 0)
        return {0, sign, false};
    return {a.sig, std::uint16_t(sign | std::uint16_t(a.exp + 16383)), false};
}

std::string show(const X87& f)
{
    std::ostringstream s;
    s << std::hex << f.sign_exp << ":" << f.sig << (f.nan ? " (NaN)" : "");
    return s.str();
}

// Every bit, a NaN's sign and payload too.
::testing::AssertionResult same(soft_ext actual, long double expected)
{
    const X87 a = fields(actual), e = fields(expected);
    if (a.nan == e.nan && a.sig == e.sig && a.sign_exp == e.sign_exp)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << show(a) << ", expected " << show(e);
}

template <typename F>
::testing::AssertionResult same_narrow(F actual, F expected)
{
    if (std::memcmp(&actual, &expected, sizeof actual) == 0)
        return ::testing::AssertionSuccess();
    using Bits = std::conditional_t<sizeof(F) == 4, std::uint32_t, std::uint64_t>;
    return ::testing::AssertionFailure() << std::hexfloat << actual << std::hex << " (" << std::bit_cast<Bits>(actual)
                                         << "), expected " << expected << " (" << std::bit_cast<Bits>(expected) << ")";
}

// One operand in both forms.
struct Pair {
    soft_ext s;
    long double x;
};

Pair make(bool sign, std::int32_t exp, std::uint64_t sig)
{
    return {soft_ext{sign, exp, sig}, from_fields(sig, std::uint16_t((sign ? 0x8000u : 0u) | (exp + 16383)))};
}

std::string describe(const Pair& p)
{
    return show(fields(p.x));
}

enum class Op { add, sub, mul, div };
constexpr Op all_ops[] = {Op::add, Op::sub, Op::mul, Op::div};
constexpr const char* op_names[] = {"+", "-", "*", "/"};

soft_ext apply(Op op, soft_ext a, soft_ext b)
{
    switch (op) {
    case Op::add: return a + b;
    case Op::sub: return a - b;
    case Op::mul: return a * b;
    case Op::div: return a / b;
    }
    return {};
}

long double apply(Op op, long double a, long double b)
{
    switch (op) {
    case Op::add: return a + b;
    case Op::sub: return a - b;
    case Op::mul: return a * b;
    case Op::div: return a / b;
    }
    return 0.0L;
}

// One operation in both arithmetics: the result, its narrowings to float and
// double, and the comparisons between the operands. Returns false after the
// first difference, which it reports.
bool check(Op op, const Pair& a, const Pair& b)
{
    const soft_ext s = apply(op, a.s, b.s);
    const long double x = apply(op, a.x, b.x);
    const std::string what = describe(a) + " " + op_names[int(op)] + " " + describe(b);
    bool ok = true;
    auto expect = [&](::testing::AssertionResult r, const char* part) {
        if (!r) {
            ADD_FAILURE() << what << ": " << part << " " << r.message();
            ok = false;
        }
    };
    expect(same(s, x), "result");
    expect(same_narrow(float(s), float(x)), "float");
    expect(same_narrow(double(s), double(x)), "double");
    if (op == Op::add) {
        // The comparisons once per pair is enough.
        expect(::testing::AssertionResult((a.s == b.s) == (a.x == b.x)), "==");
        expect(::testing::AssertionResult((a.s != b.s) == (a.x != b.x)), "!=");
        expect(::testing::AssertionResult((a.s < b.s) == (a.x < b.x)), "<");
        expect(::testing::AssertionResult((a.s <= b.s) == (a.x <= b.x)), "<=");
        expect(::testing::AssertionResult((a.s > b.s) == (a.x > b.x)), ">");
        expect(::testing::AssertionResult((a.s >= b.s) == (a.x >= b.x)), ">=");
    }
    return ok;
}

// Significands of the kinds that reach the hard cases: a lone leading bit,
// all ones, runs of ones, the leading bit and one other, and random bits.
std::uint64_t pattern_bits(std::mt19937_64& rng)
{
    const std::uint32_t i = std::uint32_t(rng() % 64), j = std::uint32_t(rng() % 64);
    const std::uint32_t lo = i < j ? i : j, hi = i < j ? j : i;
    switch (rng() % 9) {
    case 0: return top;
    case 1: return ~std::uint64_t{0};
    case 2: return top | 1;
    case 3: return ~std::uint64_t{0} << lo;                      // ones from bit lo up
    case 4: return top | (std::uint64_t{1} << lo);
    case 5: return top | ((~std::uint64_t{0} >> (63 - hi)) & (~std::uint64_t{0} << lo)); // a run
    case 6: return ~std::uint64_t{0} ^ (std::uint64_t{1} << lo); // all ones but one
    case 7: return top | (rng() >> (rng() % 64));                // random, thinning out
    default: return top | rng();
    }
}

std::uint64_t pattern(std::mt19937_64& rng)
{
    return pattern_bits(rng) | top;
}

// An exponent difference near the significand's width, or none, or random.
std::int32_t distance(std::mt19937_64& rng)
{
    static constexpr std::int32_t near[] = {0, 1, 2, 3, 31, 32, 33, 62, 63, 64, 65, 66, 67, 126, 127, 128, 129, 200};
    if (rng() % 4 == 0)
        return std::int32_t(rng() % 140);
    return near[rng() % std::size(near)];
}

void targeted(std::uint64_t seed, long count)
{
    std::mt19937_64 rng(seed);
    for (long n = 0; n < count; ++n) {
        const std::int32_t exp = std::int32_t(rng() % 400) - 200;
        const std::int32_t d = distance(rng);
        const Pair a = make(rng() & 1, exp, pattern(rng));
        const Pair b = make(rng() & 1, rng() & 1 ? exp - d : exp + d, pattern(rng));
        for (Op op : all_ops)
            if (!check(op, a, b) || !check(op, b, a))
                return;
    }
}

// Random float and double operands, and chains of operations on them as the
// program's expressions make them, with an occasional store to float.
void chains(std::uint64_t seed, long count)
{
    std::mt19937_64 rng(seed);
    auto operand = [&rng]() -> Pair {
        if (rng() & 1) {
            // A float of moderate exponent, as the program's values are.
            const std::uint32_t bits = std::uint32_t(rng() & 0x807FFFFFu) | (std::uint32_t(rng() % 60 + 97) << 23);
            const float f = std::bit_cast<float>(bits);
            return {soft_ext{f}, f};
        }
        const std::uint64_t bits = (rng() & 0x800FFFFFFFFFFFFFu) | ((rng() % 200 + 923) << 52);
        const double g = std::bit_cast<double>(bits);
        return {soft_ext{g}, g};
    };
    for (long n = 0; n < count; ++n) {
        Pair acc = operand();
        for (int step = 0; step < 8; ++step) {
            const Op op = all_ops[rng() % 4];
            const Pair b = operand();
            if (!check(op, acc, b))
                return;
            acc = {apply(op, acc.s, b.s), apply(op, acc.x, b.x)};
            if (rng() % 4 == 0)
                acc = {soft_ext{float(acc.s)}, float(acc.x)};
        }
    }
}

#if !defined(PELMORA_LONG_SWEEP)

TEST(SoftExtVsX87, TargetedOperands)
{
    targeted(1, 150000);
}

TEST(SoftExtVsX87, RandomChains)
{
    chains(2, 40000);
}

// Named cases, each a rule that the random cases reach only by chance.
TEST(SoftExtVsX87, RoundingRules)
{
    const Pair one = make(false, 0, top);
    struct Case {
        const char* rule;
        Pair a;
        Op op;
        Pair b;
    };
    const Case cases[] = {
        {"1 + 2^-64 is a tie, to even", one, Op::add, make(false, -64, top)},
        {"(1 + 2^-63) + 2^-64 is a tie, up to even", make(false, 0, top | 1), Op::add, make(false, -64, top)},
        {"just above the tie rounds up", one, Op::add, make(false, -64, top | 1)},
        {"2^-65 apart: below the half", one, Op::add, make(false, -65, ~std::uint64_t{0})},
        {"1 - 2^-65 is a tie below 1, to even", one, Op::sub, make(false, -65, top)},
        {"1 - 2^-66 rounds back to 1", one, Op::sub, make(false, -66, top)},
        {"rounding carries out of the top bit", make(false, 0, ~std::uint64_t{0}), Op::add,
         make(false, -64, top)},
        {"the sum carries out of the top bit", make(false, 5, ~std::uint64_t{0}), Op::add,
         make(false, 5, ~std::uint64_t{0})},
        {"cancellation to +0", make(true, 3, top | 12345), Op::add, make(false, 3, top | 12345)},
        {"x - x is +0", make(true, 3, top | 12345), Op::sub, make(true, 3, top | 12345)},
        {"cancellation across one exponent step", make(false, 1, top), Op::sub, make(false, 0, ~std::uint64_t{0})},
        {"product tie: (2^32 + 1)^2 needs 65 bits", make(false, 32, top | (top >> 32)), Op::mul,
         make(false, 32, top | (top >> 32) | 1)},
        {"product rounding carries out", make(false, 0, ~std::uint64_t{0}), Op::mul, make(false, 0, ~std::uint64_t{0})},
        {"quotient 1/3", one, Op::div, make(false, 1, 0xC000000000000000u)},
        {"quotient just below 2", make(false, 0, ~std::uint64_t{0}), Op::div, make(false, 0, top | 1)},
        {"quotient of equal significands", make(false, 7, top | 99), Op::div, make(true, 2, top | 99)},
        {"largest over smallest significand", make(false, 0, ~std::uint64_t{0}), Op::div, make(false, 0, top)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        check(c.op, c.a, c.b);
    }
}

// Zeros of both signs, infinities, NaNs and ordinary values, every pair and
// every operation: invalid operations give x87's default NaN, a NaN passes
// through with its sign and payload (of two, the larger significand wins,
// and of equal ones the positive), subtraction leaves a NaN's sign alone,
// NaNs compare unordered, and zero's sign follows x87. NaNs of float and
// double, quiet and signalling (widening makes them quiet, as x87's load
// does), with payloads at both ends of the fraction.
TEST(SoftExtVsX87, SpecialValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Read at run time, so that no conversion of a signalling NaN is folded
    // by the compiler instead of done by the hardware.
    static const volatile double doubles[] = {
        0.0, -0.0, inf, -inf, 1.0, -1.0, 0.5, std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::min(),
        std::bit_cast<double>(std::uint64_t{0x7FF8000000000000u}), // the quiet NaN of the library
        std::bit_cast<double>(std::uint64_t{0xFFF8000000000001u}), // payload's lowest bit
        std::bit_cast<double>(std::uint64_t{0x7FFC000000000000u}), // payload's highest bit
        std::bit_cast<double>(std::uint64_t{0xFFF0000000000001u}), // signalling
        std::bit_cast<double>(std::uint64_t{0x7FF4000000000000u}), // signalling, highest payload bit
    };
    static const volatile std::uint32_t floats[] = {0x7FC00000u, 0xFFC00001u, 0x7FE00000u, 0xFF800001u,
                                                    0x7FA00000u, 0x7F800000u, 0x3F800000u};
    std::vector<Pair> values;
    for (const volatile double& d : doubles) {
        const double v = d;
        values.push_back({soft_ext{v}, v});
    }
    for (const volatile std::uint32_t& f : floats) {
        const float v = std::bit_cast<float>(std::uint32_t{f});
        values.push_back({soft_ext{v}, v});
    }
    for (const Pair& p : values)
        EXPECT_TRUE(same(p.s, p.x)) << "widened: " << describe(p);
    for (const Pair& a : values)
        for (const Pair& b : values)
            for (Op op : all_ops)
                check(op, a, b);
    for (const Pair& p : values)
        EXPECT_TRUE(same(-p.s, -p.x)) << "negated: " << describe(p);
    const soft_ext nan{std::numeric_limits<double>::quiet_NaN()};
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
}

// NaNs made in the extended format itself, as a chain of operations could
// hold them: payloads in every bit below the quiet bit, and pairs with one
// significand and both signs, through every operation and both narrowings.
TEST(SoftExtVsX87, NaNPayloads)
{
    std::vector<Pair> nans;
    for (int bit = 0; bit < 62; bit += 3)
        for (bool sign : {false, true}) {
            const std::uint64_t sig = 0xC000000000000000u | (std::uint64_t{1} << bit);
            nans.push_back({soft_ext{sign, soft_ext::exp_inf, sig}, from_fields(sig, sign ? 0xFFFFu : 0x7FFFu)});
        }
    const Pair one = make(false, 0, top);
    for (const Pair& a : nans) {
        for (const Pair& b : nans)
            for (Op op : all_ops)
                check(op, a, b);
        for (Op op : all_ops) {
            check(op, a, one);
            check(op, one, a);
        }
    }
}

// Beyond x87's range the software exponent keeps counting, up to its own
// limit of +-2^24, where a product becomes infinite or zero: repeated
// squaring never wraps the exponent round to the other end, and the value
// it narrows to is x87's (infinity or zero) at every step.
TEST(SoftExt, ExponentStopsAtItsLimits)
{
    for (const double start : {0x1p+1000, -0x1p+1000, 0x1p-1000}) {
        SCOPED_TRACE(start);
        soft_ext s{start};
        long double x = start;
        for (int step = 1; step <= 40; ++step) {
            s = s * s;
            x = x * x;
            ASSERT_EQ(double(s), double(x)) << "after " << step << " squarings";
            ASSERT_EQ(std::signbit(double(s)), std::signbit(double(x))) << "after " << step << " squarings";
        }
    }
    // The limits themselves: a value at either one is kept, one step beyond
    // becomes infinite or zero, by a product and by a power-of-two divisor.
    const soft_ext at_max{false, soft_ext::exp_max, ~std::uint64_t{0}};
    const soft_ext at_min{true, soft_ext::exp_min, top};
    struct Step {
        soft_ext result;
        std::int32_t exp;
        std::uint64_t sig;
    };
    const Step steps[] = {
        {at_max * soft_ext{1.0}, soft_ext::exp_max, ~std::uint64_t{0}},
        {at_max / soft_ext{1.0}, soft_ext::exp_max, ~std::uint64_t{0}},
        {at_max * soft_ext{2.0}, soft_ext::exp_inf, 0},
        {at_max / soft_ext{0.5}, soft_ext::exp_inf, 0},
        {at_min * soft_ext{1.0}, soft_ext::exp_min, top},
        {at_min / soft_ext{1.0}, soft_ext::exp_min, top},
        {at_min * soft_ext{0.5}, soft_ext::exp_zero, 0},
        {at_min / soft_ext{2.0}, soft_ext::exp_zero, 0},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.result.exp, step.exp);
        EXPECT_EQ(step.result.sig, step.sig);
    }
    EXPECT_TRUE(steps[6].result.sign && steps[7].result.sign);
    // Division by a power of two changes the exponent alone, and stops at
    // the same limits: 2^24 / 1000 steps of 2^+-1000 and a few more.
    for (const double start : {0x1p+1000, -0x1p-1000})
        for (const double divisor : {0x1p-1000, 0x1p+1000}) {
            SCOPED_TRACE(start);
            SCOPED_TRACE(divisor);
            soft_ext s{start};
            long double x = start;
            for (int step = 1; step <= 17000; ++step) {
                s = s / divisor;
                x = x / divisor;
                ASSERT_TRUE(same_narrow(double(s), double(x))) << "after " << step << " divisions";
                ASSERT_TRUE(s.sig == 0 || s.exp == soft_ext::exp_inf ||
                            (s.exp >= soft_ext::exp_min && s.exp <= soft_ext::exp_max))
                    << "exponent " << s.exp << " after " << step << " divisions";
            }
        }
}

// Narrowing rounds once: values around float's and double's subnormal range
// and overflow threshold, with significands that make ties at every width.
TEST(SoftExtVsX87, Narrowing)
{
    std::mt19937_64 rng(3);
    const std::int32_t float_exps[] = {-152, -151, -150, -149, -148, -140, -127, -126, -125, 126, 127, 128};
    const std::int32_t double_exps[] = {-1077, -1076, -1075, -1074, -1073, -1050, -1023, -1022, 1022, 1023, 1024};
    auto compare = [](const Pair& p) {
        EXPECT_TRUE(same_narrow(float(p.s), float(p.x))) << describe(p);
        EXPECT_TRUE(same_narrow(double(p.s), double(p.x))) << describe(p);
        return !::testing::Test::HasFailure();
    };
    for (int n = 0; n < 20000; ++n) {
        const bool sign = rng() & 1;
        std::uint64_t sig = pattern(rng);
        // A tie at float's 24 bits or double's 53 (or one unit off either).
        if (rng() % 3 == 0)
            sig = (sig & ~((std::uint64_t{1} << 40) - 1)) | ((std::uint64_t{1} << 39) + (rng() % 3) - 1);
        if (rng() % 3 == 0)
            sig = (sig & ~((std::uint64_t{1} << 11) - 1)) | ((std::uint64_t{1} << 10) + (rng() % 3) - 1);
        sig |= top;
        const std::int32_t exp = rng() & 1 ? float_exps[rng() % std::size(float_exps)] + std::int32_t(rng() % 3) - 1
                                           : double_exps[rng() % std::size(double_exps)];
        if (!compare(make(sign, exp, sig)))
            return;
    }
    // A subnormal tie in float: half the smallest subnormal, and just above.
    compare(make(false, -150, top));
    compare(make(true, -150, top | 1));
    compare(make(false, -151, ~std::uint64_t{0}));
}

// The edges of narrowing's normal-range path, in float and double: ties
// below the kept bits with the last kept bit even and odd and the values
// next to them, a carry that steps the exponent up, the largest finite
// value and the first that overflows, the smallest normal and the largest
// subnormal, and the value below the smallest normal that rounds up to it.
TEST(SoftExtVsX87, NarrowingEdges)
{
    struct Format {
        const char* name;
        int cut;                      // significand bits below the kept ones
        std::int32_t min_exp, max_exp; // of the normal numbers
    };
    for (const Format& f : {Format{"float", 40, -126, 127}, Format{"double", 11, -1022, 1023}}) {
        SCOPED_TRACE(f.name);
        const std::uint64_t half = std::uint64_t{1} << (f.cut - 1);
        const std::uint64_t kept_even = top | (std::uint64_t{1} << (f.cut + 1));
        const std::uint64_t kept_odd = top | (std::uint64_t{1} << f.cut);
        const std::uint64_t kept_max = ~std::uint64_t{0} << f.cut;
        const std::uint64_t sigs[] = {
            kept_even | half, kept_even | (half - 1), kept_even | (half + 1), // tie to even, either side
            kept_odd | half,  kept_odd | (half - 1),  kept_odd | (half + 1),
            kept_max,         kept_max | half,        kept_max | (half - 1),  // the carry out of the kept bits
            ~std::uint64_t{0}, top, top | 1,
        };
        const std::int32_t exps[] = {f.min_exp - 2, f.min_exp - 1, f.min_exp, f.min_exp + 1, -1, 0, 1,
                                     f.max_exp - 1, f.max_exp, f.max_exp + 1};
        for (std::int32_t exp : exps)
            for (std::uint64_t sig : sigs)
                for (bool sign : {false, true}) {
                    const Pair p = make(sign, exp, sig);
                    EXPECT_TRUE(same_narrow(float(p.s), float(p.x))) << "to float: " << describe(p);
                    EXPECT_TRUE(same_narrow(double(p.s), double(p.x))) << "to double: " << describe(p);
                }
    }
}

// Every kind of float and double, positive: zero, the subnormal edges, the
// normal edges and inside, infinity, signalling and quiet NaNs. Read at run
// time, so that the compiler folds no conversion.
static const volatile std::uint32_t edge_floats[] = {
    0x00000000u, 0x00000001u, 0x007FFFFFu, 0x00800000u, 0x00800001u, 0x3F800000u,
    0x3FFFFFFFu, 0x7F7FFFFFu, 0x7F800000u, 0x7F800001u, 0x7FC00000u, 0x7FFFFFFFu,
};
static const volatile std::uint64_t edge_doubles[] = {
    0x0000000000000000u, 0x0000000000000001u, 0x000FFFFFFFFFFFFFu, 0x0010000000000000u,
    0x0010000000000001u, 0x3FF0000000000000u, 0x3FFFFFFFFFFFFFFFu, 0x7FEFFFFFFFFFFFFFu,
    0x7FF0000000000000u, 0x7FF0000000000001u, 0x7FF8000000000000u, 0x7FFFFFFFFFFFFFFFu,
};

// Widening's edges: every kind of float and double, signs both ways.
TEST(SoftExtVsX87, WideningEdges)
{
    const auto& floats = edge_floats;
    const auto& doubles = edge_doubles;
    for (const volatile std::uint32_t& bits : floats)
        for (std::uint32_t sign : {0u, 0x80000000u}) {
            const float f = std::bit_cast<float>(std::uint32_t{bits} | sign);
            EXPECT_TRUE(same(soft_ext{f}, f)) << std::hex << (bits | sign);
        }
    for (const volatile std::uint64_t& bits : doubles)
        for (std::uint64_t sign : {std::uint64_t{0}, std::uint64_t{1} << 63}) {
            const double d = std::bit_cast<double>(std::uint64_t{bits} | sign);
            EXPECT_TRUE(same(soft_ext{d}, d)) << std::hex << (bits | sign);
        }
}

// + - * / with a float or a double on either side, which take a path of
// their own when that operand is normal: every kind of float and double
// (each sign) against ext values of every kind, and ones next to a carry,
// a cancellation or a rounding tie with 1.0 and 1.5.
template <typename F>
void check_mixed(const Pair& a, F f)
{
    const long double g = f;
    const auto what = [&](const char* op, bool ext_first) {
        std::ostringstream s;
        s << std::hexfloat;
        if (ext_first)
            s << describe(a) << " " << op << " " << f;
        else
            s << f << " " << op << " " << describe(a);
        return s.str();
    };
    const soft_ext s[] = {a.s + f, a.s - f, a.s * f, a.s / f, f + a.s, f - a.s, f * a.s, f / a.s};
    const long double x[] = {a.x + g, a.x - g, a.x * g, a.x / g, g + a.x, g - a.x, g * a.x, g / a.x};
    for (int k = 0; k < 8; ++k) {
        const char* op = op_names[k % 4];
        EXPECT_TRUE(same(s[k], x[k])) << what(op, k < 4);
        EXPECT_TRUE(same_narrow(float(s[k]), float(x[k]))) << what(op, k < 4) << " to float";
        EXPECT_TRUE(same_narrow(double(s[k]), double(x[k]))) << what(op, k < 4) << " to double";
    }
}

TEST(SoftExtVsX87, MixedOperands)
{
    const long double inf = std::numeric_limits<long double>::infinity();
    std::vector<Pair> exts = {
        {soft_ext{0.0}, 0.0L},
        {-soft_ext{0.0}, -0.0L},
        {soft_ext{std::numeric_limits<double>::infinity()}, inf},
        {soft_ext{-std::numeric_limits<double>::infinity()}, -inf},
        {soft_ext{std::numeric_limits<double>::quiet_NaN()}, std::numeric_limits<long double>::quiet_NaN()},
        {soft_ext{1.5}, 1.5L},
        {soft_ext{-0.75f}, -0.75L},
        make(false, 0, ~std::uint64_t{0}),         // 2 - 2^-63: a carry with 1.0
        make(true, -1, ~std::uint64_t{0}),         // -(1 - 2^-65)
        make(false, -1, top | 1),                  // a tie when added to 1.0
        make(false, 0, top | (std::uint64_t{1} << 39)), // 1.5 + a unit of float's last place
        make(false, 200, 0xD1CE5EED0BADF00Du),
        make(true, -200, 0x8000000100000001u),
    };
    for (const Pair& a : exts) {
        for (const volatile std::uint32_t& bits : edge_floats)
            for (std::uint32_t sign : {0u, 0x80000000u})
                check_mixed(a, std::bit_cast<float>(std::uint32_t{bits} | sign));
        for (float f : {1.0f, 1.5f, -1.0f, 0x1.fffffep-1f, 0.49997500f})
            check_mixed(a, f);
        for (const volatile std::uint64_t& bits : edge_doubles)
            for (std::uint64_t sign : {std::uint64_t{0}, std::uint64_t{1} << 63})
                check_mixed(a, std::bit_cast<double>(std::uint64_t{bits} | sign));
        for (double d : {1.0, 2.0, -4.0, 0x1.fffffffffffffp-1})
            check_mixed(a, d);
    }
}

// An ext over a normal float, which divides by the float's 24 bits alone
// where 64-bit division is an instruction: dividends whose significand lies
// just below, at and just above the divisor's (the quotient's two scales),
// all ones and random; divisors at both ends of the 24 bits and random; and
// quotients next to the ends of x87's exponent range.
TEST(SoftExtVsX87, DivisionByAFloat)
{
    std::mt19937_64 rng(7);
    std::vector<float> divisors = {1.5f, 0x1.000002p0f, 0x1.fffffep0f, -0x1.fffffep-126f, 0x1.000002p127f, 3.0f};
    for (int k = 0; k < 40; ++k)
        divisors.push_back(std::bit_cast<float>(std::uint32_t((rng() % 254 + 1) << 23 | (rng() & 0x807FFFFFu))));
    for (float f : divisors) {
        const std::uint64_t fsig = (std::uint64_t(std::bit_cast<std::uint32_t>(f) & 0x7FFFFFu) << 40) | top;
        const std::uint64_t sigs[] = {fsig, fsig - 1, fsig + 1, std::max(fsig - (std::uint64_t{1} << 40), top),
                                      ~std::uint64_t{0}, top, top | 1, pattern(rng), pattern(rng)};
        for (std::uint64_t sig : sigs)
            for (std::int32_t e : {0, -17, 16256, -16254, std::int32_t(rng() % 200) - 100}) {
                const Pair a = make(rng() & 1, e, sig);
                const soft_ext s = a.s / f;
                const long double x = a.x / static_cast<long double>(f);
                ASSERT_TRUE(same(s, x)) << describe(a) << " / " << std::hexfloat << f;
                ASSERT_TRUE(same_narrow(float(s), float(x))) << describe(a) << " / " << std::hexfloat << f;
            }
    }
}

// Division by a power of two is the exponents alone: a divisor of every
// exponent that x87 can hold, of both signs, under dividends that bring the
// quotient to x87's largest and smallest exponents as well as inside them;
// special dividends too.
TEST(SoftExtVsX87, DivisionByPowersOfTwo)
{
    std::mt19937_64 rng(6);
    const Pair specials[] = {
        {soft_ext{0.0}, 0.0L},
        {soft_ext{-std::numeric_limits<double>::infinity()}, -std::numeric_limits<long double>::infinity()},
        {soft_ext{std::numeric_limits<double>::quiet_NaN()}, std::numeric_limits<long double>::quiet_NaN()},
    };
    for (std::int32_t k = -16382; k <= 16383; ++k) {
        const Pair d = make(rng() & 1, k, top);
        const std::int32_t lowest = std::max(-16382, k - 16382), highest = std::min(16383, k + 16383);
        const std::int32_t exps[] = {lowest, highest, lowest + std::int32_t(rng() % std::uint64_t(highest - lowest + 1))};
        for (std::int32_t e : exps)
            if (!check(Op::div, make(rng() & 1, e, pattern(rng)), d))
                return;
        for (const Pair& a : specials)
            if (!check(Op::div, a, d))
                return;
    }
}

// Exact widening from float and double (all kinds: subnormal, normal, the
// extremes) and from every integer width the program uses.
TEST(SoftExtVsX87, Widening)
{
    std::mt19937_64 rng(4);
    for (int n = 0; n < 100000; ++n) {
        const auto fbits = std::uint32_t(rng());
        const float f = std::bit_cast<float>(fbits);
        ASSERT_TRUE(same(soft_ext{f}, f)) << std::hexfloat << f;
        std::uint64_t dbits = rng();
        if (n % 4 == 0)
            dbits &= 0x800FFFFFFFFFFFFFu; // subnormal or zero
        const double d = std::bit_cast<double>(dbits);
        ASSERT_TRUE(same(soft_ext{d}, d)) << std::hexfloat << d;
        const std::uint64_t u = rng() >> (rng() % 64);
        ASSERT_TRUE(same(soft_ext{u}, static_cast<long double>(u))) << u;
        ASSERT_TRUE(same(soft_ext{std::int64_t(u)}, static_cast<long double>(std::int64_t(u)))) << u;
        ASSERT_TRUE(same(soft_ext{std::int32_t(u)}, static_cast<long double>(std::int32_t(u)))) << u;
        ASSERT_TRUE(same(soft_ext{std::uint32_t(u)}, static_cast<long double>(std::uint32_t(u)))) << u;
        ASSERT_TRUE(same(soft_ext{std::int16_t(u)}, static_cast<long double>(std::int16_t(u)))) << u;
    }
    EXPECT_TRUE(same(soft_ext{std::numeric_limits<std::int64_t>::min()}, -0x1p63L));
    EXPECT_TRUE(same(soft_ext{std::numeric_limits<std::uint64_t>::max()}, 0x1.fffffffffffffffep63L));
    EXPECT_TRUE(same(soft_ext{std::int16_t{-32768}}, -32768.0L));
    EXPECT_TRUE(same(soft_ext{std::numeric_limits<std::int32_t>::min()}, -0x1p31L));
    EXPECT_TRUE(same(soft_ext{std::uint64_t{0}}, 0.0L));
    static_assert(soft_ext{0x1p-149f}.exp == -149, "float subnormals widen exactly at compile time");
}

// In range, truncation agrees with the hardware's; the limits themselves
// are in ext_type_test.cpp, for every arithmetic.
TEST(SoftExtVsX87, TruncationInRange)
{
    std::mt19937_64 rng(5);
    for (int n = 0; n < 100000; ++n) {
        const Pair p = make(rng() & 1, std::int32_t(rng() % 36) - 4, pattern(rng));
        if (std::fabs(p.x) < 32768.0L) {
            ASSERT_EQ(port::trunc_int16(p.s), static_cast<std::int16_t>(p.x)) << describe(p);
        }
        if (std::fabs(p.x) < 2147483648.0L) {
            ASSERT_EQ(port::trunc_int32(p.s), static_cast<std::int32_t>(p.x)) << describe(p);
        } else {
            ASSERT_EQ(port::trunc_int32(p.s), std::numeric_limits<std::int32_t>::min()) << describe(p);
        }
    }
    // The largest value below each limit, with all 64 significand bits set.
    EXPECT_EQ(port::trunc_int16(make(false, 14, ~std::uint64_t{0}).s), 32767);
    EXPECT_EQ(port::trunc_int16(make(true, 14, ~std::uint64_t{0}).s), -32767);
    EXPECT_EQ(port::trunc_int32(make(false, 30, ~std::uint64_t{0}).s), 2147483647);
    EXPECT_EQ(port::trunc_int32(make(true, 30, ~std::uint64_t{0}).s), -2147483647);
}

#else

TEST(SoftExtVsX87Sweep, TargetedOperands)
{
    targeted(11, 6000000);
}

TEST(SoftExtVsX87Sweep, RandomChains)
{
    chains(12, 1500000);
}

#endif

} // namespace
