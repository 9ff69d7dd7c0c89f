// float_bits and same_bits: every one of a float's 32 bits reaches the
// comparison, in both directions, whatever class of value it sits in.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/same_bits.h"

namespace {

using float_bits::bits;
using float_bits::from_bits;
using float_bits::same_bits;

// A float with the given bits, put there by a plain copy (not through the
// helpers under test).
float made(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// 32-bit x86 hands floats over on the x87 stack, which makes a signaling
// NaN quiet: no test there can pass one to a helper, so the cases leave
// them out.
bool signaling(std::uint32_t u)
{
    return (u & 0x7FC00000u) == 0x7F800000u && (u & 0x003FFFFFu) != 0;
}

// Each class of value: zeros, subnormals, normals (Whetstone's module 11
// result among them), the largest finite, infinities and quiet NaNs, of
// both signs.
constexpr std::uint32_t patterns[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x3F559D17, 0xC2F6E979,
                                      0x7F7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFFFFFFF, 0x7FEAAAAA};

TEST(SameBits, ReadsAndWritesEveryBit)
{
    for (const std::uint32_t p : patterns)
        for (int i = -1; i < 32; ++i) {
            const std::uint32_t u = i < 0 ? p : p ^ (std::uint32_t{1} << i);
            if (signaling(u))
                continue;
            EXPECT_EQ(bits(made(u)), u) << std::hex << u;
            const float f = from_bits(u);
            EXPECT_EQ(std::memcmp(&f, &u, sizeof f), 0) << std::hex << u;
        }
}

TEST(SameBits, FailsOnEachBitThatDiffers)
{
    std::uint32_t seen = 0;
    for (const std::uint32_t p : patterns) {
        EXPECT_TRUE(same_bits(made(p), p)) << std::hex << p;
        for (int i = 0; i < 32; ++i) {
            const std::uint32_t q = p ^ (std::uint32_t{1} << i);
            if (signaling(q))
                continue;
            seen |= std::uint32_t{1} << i;
            EXPECT_FALSE(same_bits(made(q), p)) << std::hex << q << " against " << p;
            EXPECT_FALSE(same_bits(made(p), q)) << std::hex << p << " against " << q;
        }
    }
    EXPECT_EQ(seen, 0xFFFFFFFFu) << "bits no case flips";
}

TEST(SameBits, ShowsBothWords)
{
    const std::string text = same_bits(made(0x3F559D17), 0xBF559D16).message();
    EXPECT_NE(text.find("0x3F559D17"), std::string::npos) << text;
    EXPECT_NE(text.find("0xBF559D16"), std::string::npos) << text;
}

} // namespace
