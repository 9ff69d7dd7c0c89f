// The premise of the model: MPFR at a 64-bit significand, round to nearest,
// computes what x87 extended arithmetic computes, operation by operation,
// and the model's narrowing is the hardware's conversion to float. Only
// where long double is x87 extended.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <bit>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>
#include <mpfr.h>

#include "tests/model/model.h"

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64

namespace {

std::uint64_t next(std::uint64_t& s)
{
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A nonzero operand: a random float or double, its exponent within +-span.
long double operand(std::uint64_t& s, int span)
{
    const std::uint64_t r = next(s);
    const int e = int(r % std::uint64_t(2 * span + 1)) - span;
    const double m = 1.0 + double(next(s) >> 11) * 0x1p-53; // [1, 2)
    const double v = std::ldexp((r >> 40) & 1 ? -m : m, e);
    if ((r >> 41) & 1) // a float, its exponent folded into float's normal range
        return static_cast<float>(std::ldexp((r >> 40) & 1 ? -m : m, e % 120));
    return v;
}

struct Ld {
    std::uint64_t significand;
    std::uint16_t sign_exponent;
};

Ld pieces(long double v)
{
    Ld p;
    std::memcpy(&p.significand, &v, 8);
    std::memcpy(&p.sign_exponent, reinterpret_cast<const char*>(&v) + 8, 2);
    return p;
}

model::Wide wide(mpfr_srcptr v)
{
    model::Wide w{mpfr_signbit(v) != 0, 0, 0};
    if (mpfr_zero_p(v))
        return w;
    mpfr_t m;
    mpfr_init2(m, 64);
    mpfr_abs(m, v, MPFR_RNDN);
    const mpfr_exp_t e = mpfr_get_exp(m);
    mpfr_set_exp(m, 64);
    w.significand = mpfr_get_uj(m, MPFR_RNDZ);
    w.exponent = std::int32_t(e - 64);
    mpfr_clear(m);
    return w;
}

std::uint32_t float_bits(long double v)
{
    return std::bit_cast<std::uint32_t>(static_cast<float>(v));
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
        const int depth = 2 + int(next(seed) % 6);
        for (int d = 0; d < depth; ++d) {
            const long double y = operand(seed, span);
            mpfr_set_ld(b, y, MPFR_RNDN);
            switch (next(seed) % 4) {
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
        const Ld got = pieces(mpfr_get_ld(acc, MPFR_RNDN)), want = pieces(x);
        const bool same_ext = got.significand == want.significand && got.sign_exponent == want.sign_exponent;
        const bool same_float = model::narrow(wide(acc)) == float_bits(x);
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
        const std::uint32_t f = std::uint32_t(next(seed) % (i % 2 ? 0x00800000u : 0x7F7FFFFFu));
        const float fv = std::bit_cast<float>(f);
        const long double half_ulp = std::ldexp(1.0L, std::max(std::ilogb(fv), -126) - 24);
        const long double v = (long double)fv + half_ulp;
        mpfr_t m;
        mpfr_init2(m, 64);
        mpfr_set_ld(m, v, MPFR_RNDN);
        EXPECT_EQ(model::hex(model::narrow(wide(m))), model::hex(float_bits(v))) << model::hex(f);
        mpfr_clear(m);
    }
}

} // namespace

#endif
