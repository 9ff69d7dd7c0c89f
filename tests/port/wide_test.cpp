// The wide-integer primitives on their own, with no reference arithmetic:
// products against identities and the machine's 64-bit low word, and the
// division against the product (q d + r must give back the dividend).
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "port/wide.h"

namespace {

namespace wide = port::wide;

constexpr std::uint64_t all_ones = ~std::uint64_t{0};
constexpr std::uint64_t top = std::uint64_t{1} << 63;

// The form of the products is this target's (or the one the build forced):
// the compiler's 128-bit integers where they are one instruction, the limbs
// on 32-bit targets and in WebAssembly, where each 128-bit product would be
// a call to the compiler's runtime.
TEST(Wide, ProductFormIsTheTargetsChoice)
{
    EXPECT_STREQ(wide::product_path, PELMORA_EXPECTED_PRODUCT);
}

TEST(Wide, ProductIdentities)
{
    struct Case {
        std::uint64_t a, b, hi, lo;
    };
    const Case cases[] = {
        {0, all_ones, 0, 0},
        {1, all_ones, 0, all_ones},
        {all_ones, all_ones, all_ones - 1, 1},        // (2^64 - 1)^2 = 2^128 - 2^65 + 1
        {top, top, std::uint64_t{1} << 62, 0},
        {top, 2, 1, 0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFE00000001u},
        {0x100000000u, 0x100000000u, 1, 0},
        {0xFFFFFFFFFFFFFFFFu, 0x100000001u, 0x100000000u, 0xFFFFFFFEFFFFFFFFu},
    };
    for (const Case& c : cases) {
        const wide::u128 p = wide::mul(c.a, c.b);
        EXPECT_EQ(p.hi, c.hi) << std::hex << c.a << " * " << c.b;
        EXPECT_EQ(p.lo, c.lo) << std::hex << c.a << " * " << c.b;
    }
}

// (a + b) c = a c + b c, carried through 128 bits: a wrong carry between the
// product's columns shows up here even where the low word is right.
TEST(Wide, ProductIsLinearAndItsLowWordIsTheMachines)
{
    std::mt19937_64 rng(20240501);
    for (int n = 0; n < 200000; ++n) {
        const std::uint64_t a = rng() >> 1, b = rng() >> 1, c = rng();
        const wide::u128 ac = wide::mul(a, c), bc = wide::mul(b, c), sum = wide::mul(a + b, c);
        const std::uint64_t lo = ac.lo + bc.lo;
        const std::uint64_t hi = ac.hi + bc.hi + (lo < ac.lo ? 1u : 0u);
        ASSERT_EQ(sum.lo, lo);
        ASSERT_EQ(sum.hi, hi) << std::hex << a << " " << b << " " << c;
        ASSERT_EQ(wide::mul(a, c).lo, a * c);
    }
}

// Dividends built as q d + r with r < d must give back q and r, for random
// and extreme divisors, quotients and remainders.
TEST(Wide, DivisionGivesBackQuotientAndRemainder)
{
    std::mt19937_64 rng(7);
    const std::uint64_t edge_d[] = {top, top + 1, all_ones, all_ones - 1, top | 0xFFFFFFFFu,
                                    0xFFFFFFFF00000000u, 0x8000000100000000u, 0xC000000000000000u};
    auto check = [](std::uint64_t q, std::uint64_t d, std::uint64_t r) {
        wide::u128 n = wide::mul(q, d);
        n.lo += r;
        n.hi += n.lo < r ? 1u : 0u;
        const wide::quotient qr = wide::divide(n.hi, n.lo, d);
        EXPECT_EQ(qr.q, q) << std::hex << "d " << d << " q " << q << " r " << r;
        EXPECT_EQ(qr.r, r) << std::hex << "d " << d << " q " << q << " r " << r;
        return qr.q == q && qr.r == r;
    };
    for (std::uint64_t d : edge_d)
        for (std::uint64_t q : {std::uint64_t{0}, std::uint64_t{1}, top, all_ones})
            for (std::uint64_t r : {std::uint64_t{0}, std::uint64_t{1}, d / 2, d - 1})
                check(q, d, r);
    for (int n = 0; n < 200000; ++n) {
        const std::uint64_t d = rng() | top;
        const std::uint64_t q = rng();
        const std::uint64_t r = rng() % d;
        if (!check(q, d, r))
            break;
    }
}

// The reciprocal behind the division is 2^128 / d - 2^64 from below, at
// most a unit short: at both ends of each of its table's ranges and for
// random divisors. A poorer first guess leaves the division right but makes
// its correction loop run long, which only this shows.
TEST(Wide, ReciprocalIsAtMostAUnitShort)
{
    std::mt19937_64 rng(11);
    std::vector<std::uint64_t> divisors;
    for (std::uint64_t i = 0; i < 256; ++i) {
        divisors.push_back(top + (i << 55));
        divisors.push_back(top + (i << 55) + (std::uint64_t{1} << 55) - 1);
    }
    for (int n = 0; n < 200000; ++n)
        divisors.push_back(rng() | top);
    for (std::uint64_t d : divisors) {
        // (2^64 + v) d = (d + hi(v d)) 2^64 + lo(v d) must not pass 2^128,
        // and must come within 2d of it.
        const std::uint64_t v = wide::reciprocal(d);
        const wide::u128 vd = wide::mul(v, d);
        const std::uint64_t hi = d + vd.hi;
        ASSERT_GE(hi, d) << std::hex << "over 2^128 for d " << d;
        const wide::u128 shortfall = wide::sub({0, 0}, {hi, vd.lo});
        const wide::u128 two_d = {d >> 63, d << 1};
        ASSERT_TRUE(shortfall.hi < two_d.hi || (shortfall.hi == two_d.hi && shortfall.lo < two_d.lo))
            << std::hex << "more than a unit short for d " << d;
    }
}

TEST(Wide, ShiftRightJamKeepsEveryLostBitAsSticky)
{
    struct Case {
        wide::u128 a;
        std::uint32_t dist;
        wide::u128 expected;
    };
    const Case cases[] = {
        {{top, 0}, 0, {top, 0}},
        {{top | 1, 0}, 1, {top >> 1, top}},
        {{top | 1, 1}, 1, {top >> 1, top | 1}},        // lost bit jammed
        {{0x3, 0}, 64, {0, 0x3}},
        {{0x3, 1}, 64, {0, 0x3}},                       // 3 | jam(1) = 3
        {{top, 0}, 65, {0, top >> 1}},
        {{top | 1, 0}, 65, {0, (top >> 1) | 1}},
        {{1, 0}, 127, {0, 1}},
        {{top, 0}, 127, {0, 1}},
        {{top, 0}, 200, {0, 1}},
        {{0, 0}, 200, {0, 0}},
    };
    for (const Case& c : cases) {
        const wide::u128 s = wide::shift_right_jam(c.a, c.dist);
        EXPECT_EQ(s.hi, c.expected.hi) << c.dist;
        EXPECT_EQ(s.lo, c.expected.lo) << c.dist;
    }
}

} // namespace
