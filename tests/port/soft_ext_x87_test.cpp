// The software extended type against the x87 hardware, bit for bit: every
// operation, conversion and comparison on random operands, on operands aimed
// at the hard cases (exponents about 64 apart, exact ties at 64 bits,
// carries out of the top bit, cancellation, narrowing into float's
// subnormals and past its overflow) and on the special values. x86-64 only;
// built once per product path.
#include <cmath>
#include <cstdint>
#include <bit>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "port/soft_ext.h"

namespace {

using port::soft_ext;

static_assert(std::numeric_limits<long double>::digits == 64, "the reference is the x87 format");

constexpr std::uint64_t top = std::uint64_t{1} << 63;

// The x87 format's two fields: the significand and the sign with the
// 15-bit biased exponent.
struct X87 {
    std::uint64_t sig;
    std::uint16_t sign_exp;
    bool nan;
};

X87 fields(long double x)
{
    X87 r{};
    std::memcpy(&r.sig, &x, sizeof r.sig);
    std::memcpy(&r.sign_exp, reinterpret_cast<const unsigned char*>(&x) + 8, sizeof r.sign_exp);
    r.nan = std::isnan(x);
    return r;
}

long double from_fields(std::uint64_t sig, std::uint16_t sign_exp)
{
    long double x = 0.0L;
    std::memcpy(&x, &sig, sizeof sig);
    std::memcpy(reinterpret_cast<unsigned char*>(&x) + 8, &sign_exp, sizeof sign_exp);
    return x;
}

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

// NaN payloads need not match, only NaN-ness.
::testing::AssertionResult same(soft_ext actual, long double expected)
{
    const X87 a = fields(actual), e = fields(expected);
    if (a.nan && e.nan)
        return ::testing::AssertionSuccess();
    if (!a.nan && !e.nan && a.sig == e.sig && a.sign_exp == e.sign_exp)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << show(a) << ", expected " << show(e);
}

template <typename F>
::testing::AssertionResult same_narrow(F actual, F expected)
{
    if (std::isnan(actual) && std::isnan(expected))
        return ::testing::AssertionSuccess();
    if (std::memcmp(&actual, &expected, sizeof actual) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << actual << ", expected " << expected;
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

// Zeros of both signs, infinities, NaN and ordinary values, every pair and
// every operation: invalid operations give NaN, NaN propagates and compares
// unordered, and zero's sign follows x87.
TEST(SoftExtVsX87, SpecialValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1.0, -1.0, 0.5,
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::min()};
    for (double a : values)
        for (double b : values)
            for (Op op : all_ops)
                check(op, Pair{soft_ext{a}, a}, Pair{soft_ext{b}, b});
    const soft_ext nan{std::numeric_limits<double>::quiet_NaN()};
    EXPECT_TRUE(std::isnan(float(-nan)));
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
    EXPECT_TRUE(same(-soft_ext{0.0}, -0.0L));
    EXPECT_TRUE(same(-soft_ext{1.5}, -1.5L));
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
