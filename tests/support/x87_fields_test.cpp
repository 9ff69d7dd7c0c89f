// x87_fields: each of the format's 80 bits read into its own field and
// written from it, and each field in the comparison, checked against the
// bytes in memory and against values whose fields the format fixes.
#include <cstdint>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/x87_fields.h"

namespace {

using x87_fields::Fields;
using x87_fields::fields;
using x87_fields::from_fields;

static_assert(std::numeric_limits<long double>::digits == 64, "long double is x87 extended");

// The format's 10 bytes with one bit set (-1: none), little-endian: the
// significand in bytes 0 to 7, the sign and exponent in bytes 8 and 9.
struct Bytes {
    unsigned char b[10];
};

Bytes one_bit(int bit)
{
    Bytes x{};
    if (bit >= 0)
        x.b[bit / 8] = static_cast<unsigned char>(1u << (bit % 8));
    return x;
}

// The fields that bit stands for.
Fields fields_of(int bit)
{
    if (bit < 0)
        return {0, 0};
    if (bit < 64)
        return {std::uint64_t{1} << bit, 0};
    return {0, static_cast<std::uint16_t>(1u << (bit - 64))};
}

// A long double holding those bytes, put there by a plain copy (the padding
// zero).
long double made(const Bytes& x)
{
    long double v;
    std::memset(&v, 0, sizeof v);
    std::memcpy(&v, x.b, sizeof x.b);
    return v;
}

TEST(X87Fields, ReadsEachBitIntoItsField)
{
    const Fields none = fields(made(one_bit(-1)));
    EXPECT_EQ(none.significand, 0u);
    EXPECT_EQ(none.sign_exponent, 0u);
    for (int bit = 0; bit < 80; ++bit) {
        const Fields f = fields(made(one_bit(bit))), e = fields_of(bit);
        EXPECT_EQ(f.significand, e.significand) << "bit " << bit;
        EXPECT_EQ(f.sign_exponent, e.sign_exponent) << "bit " << bit;
    }
}

TEST(X87Fields, WritesEachBitFromItsField)
{
    for (int bit = -1; bit < 80; ++bit) {
        const Fields e = fields_of(bit);
        const Bytes want = one_bit(bit);
        const long double x = from_fields(e.significand, e.sign_exponent);
        EXPECT_EQ(std::memcmp(&x, want.b, sizeof want.b), 0) << "bit " << bit;
    }
}

TEST(X87Fields, ComparesBothFieldsWhole)
{
    for (int bit = 0; bit < 80; ++bit) {
        EXPECT_TRUE(fields_of(bit) == fields_of(bit)) << "bit " << bit;
        EXPECT_FALSE(fields_of(bit) == fields_of(-1)) << "bit " << bit;
    }
}

// Values whose fields the format fixes, so that a helper and a test cannot
// agree on a wrong byte order.
TEST(X87Fields, FieldsOfKnownValues)
{
    constexpr std::uint64_t top = std::uint64_t{1} << 63;
    const struct {
        long double x;
        Fields f;
    } cases[] = {
        {0.0L, {0, 0x0000}},
        {-0.0L, {0, 0x8000}},
        {1.0L, {top, 0x3FFF}},
        {-2.0L, {top, 0xC000}},
        {1.0L + 0x1p-63L, {top | 1, 0x3FFF}},
        {0x1.23456789ABCDEFp+100L, {0x91A2B3C4D5E6F780u, 0x3FFF + 100}},
        {std::numeric_limits<long double>::infinity(), {top, 0x7FFF}},
        {std::numeric_limits<long double>::denorm_min(), {1, 0x0000}},
    };
    for (const auto& c : cases) {
        const Fields f = fields(c.x);
        EXPECT_EQ(f.significand, c.f.significand) << static_cast<double>(c.x);
        EXPECT_EQ(f.sign_exponent, c.f.sign_exponent) << static_cast<double>(c.x);
        const long double back = from_fields(c.f.significand, c.f.sign_exponent);
        EXPECT_EQ(std::memcmp(&back, &c.x, 10), 0) << static_cast<double>(c.x);
    }
}

} // namespace
