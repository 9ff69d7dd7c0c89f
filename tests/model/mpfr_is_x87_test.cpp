// The premise of the model: MPFR at a 64-bit significand, round to nearest,
// computes what x87 extended arithmetic computes, operation by operation,
// and the model's narrowing is the hardware's conversion to float. Only
// where long double is x87 extended.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <bit>
#include <limits>

#include <gtest/gtest.h>
#include <mpfr.h>

#include "tests/model/model.h"
#include "tests/model/model_mpfr.h"
#include "tests/support/float_bits.h"
#include "tests/support/splitmix64.h"
#include "tests/support/x87_fields.h"

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64

namespace {

using float_bits::bits;
using test_random::splitmix64;

// A nonzero operand: a random float or double, its exponent within +-span.
long double operand(std::uint64_t& s, int span)
{
    const std::uint64_t r = splitmix64(s);
    const int e = int(r % std::uint64_t(2 * span + 1)) - span;
    const double m = 1.0 + double(splitmix64(s) >> 11) * 0x1p-53; // [1, 2)
    const double v = std::ldexp((r >> 40) & 1 ? -m : m, e);
    if ((r >> 41) & 1) // a float, its exponent folded into float's normal range
        return static_cast<float>(std::ldexp((r >> 40) & 1 ? -m : m, e % 120));
    return v;
}

// Random chains of + - * / several operations deep, then (scale != 0) a
// final scaling into the float range's lower end, where narrowing gives
// subnormals.
void check_chains(std::uint64_t seed, int span, int scale, int count)
{
    mpfr_t acc, b;
    mpfr_init2(acc, 64);
    mpfr_init2(b, 64);
    int failures = 0;
    for (int c = 0; c < count; ++c) {
        long double x = operand(seed, span);
        mpfr_set_ld(acc, x, MPFR_RNDN);
        const int depth = 2 + int(splitmix64(seed) % 6);
        for (int d = 0; d < depth; ++d) {
            const long double y = operand(seed, span);
            mpfr_set_ld(b, y, MPFR_RNDN);
            switch (splitmix64(seed) % 4) {
            case 0: x = x + y; mpfr_add(acc, acc, b, MPFR_RNDN); break;
            case 1: x = x - y; mpfr_sub(acc, acc, b, MPFR_RNDN); break;
            case 2: x = x * y; mpfr_mul(acc, acc, b, MPFR_RNDN); break;
            default: x = x / y; mpfr_div(acc, acc, b, MPFR_RNDN); break;
            }
        }
        if (scale != 0 && x != 0.0L) {
            // Bring the value near 2^scale: exact, a power of two.
            const long double p = std::ldexp(1.0L, scale - std::ilogb(x));
            x = x * p;
            mpfr_set_ld(b, p, MPFR_RNDN);
            mpfr_mul(acc, acc, b, MPFR_RNDN);
        }
        const bool same_ext = x87_fields::fields(mpfr_get_ld(acc, MPFR_RNDN)) == x87_fields::fields(x);
        const bool same_float = model::narrow(model::wide(acc)) == bits(static_cast<float>(x));
        if ((!same_ext || !same_float) && ++failures <= 10)
            ADD_FAILURE() << "chain " << c << ": x87 " << double(x) << (same_ext ? "" : ", extended bits differ")
                          << (same_float ? "" : ", float differs");
    }
    EXPECT_EQ(failures, 0);
    mpfr_clear(acc);
    mpfr_clear(b);
}

TEST(MpfrIsX87, MpfrAt64BitsIsX87OperationByOperation)
{
    check_chains(1, 4, 0, 5000);   // close exponents: cancellation, carries
    check_chains(2, 70, 0, 5000);  // exponents some 64 apart: sticky bits
    check_chains(3, 300, 0, 5000); // beyond float's range in between
}

TEST(MpfrIsX87, NarrowingIsTheHardwaresIncludingSubnormals)
{
    for (int scale : {-120, -126, -127, -135, -149, -150, -151, 127, 128})
        check_chains(10 + std::uint64_t(scale + 200), 30, scale, 500);
    // Exact ties between two floats, normal and subnormal: to even.
    std::uint64_t seed = 7;
    for (int i = 0; i < 2000; ++i) {
        const std::uint32_t f = std::uint32_t(splitmix64(seed) % (i % 2 ? 0x00800000u : 0x7F7FFFFFu));
        const float fv = std::bit_cast<float>(f);
        const long double half_ulp = std::ldexp(1.0L, std::max(std::ilogb(fv), -126) - 24);
        const long double v = (long double)fv + half_ulp;
        mpfr_t m;
        mpfr_init2(m, 64);
        mpfr_set_ld(m, v, MPFR_RNDN);
        EXPECT_EQ(model::hex(model::narrow(model::wide(m))), model::hex(bits(static_cast<float>(v)))) << model::hex(f);
        mpfr_clear(m);
    }
}

} // namespace

#endif
