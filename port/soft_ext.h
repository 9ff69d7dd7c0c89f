// The x87 extended arithmetic in software, for processors without it: a
// sign, a 64-bit significand with its leading bit explicit, and an exponent.
// + - * / round to nearest, ties to even, at 64 bits, exactly as x87 with
// its precision control at 64 bits; narrowing to float (or double) rounds
// once more, as the x87 store does. Every operation is inlined into its
// caller and makes no library call.
//
// The shape follows the usual software floating point: each operation works
// on the significand and one extra word that gathers every bit shifted out
// below it (its top bit is the half, any other bit makes it sticky), and one
// routine, round_pack, is the only code that knows ties, overflow and
// underflow. Narrowing is the one other rounding.
//
// The exponent is an int32 and its range is far wider than x87's 15 bits:
// every operand here comes from a float, a double or an integer, and the
// few operations between two stores cannot leave x87's range from there
// (the extremes of double need about a dozen products in a row to reach
// 2^16384), so within that use the wider range gives x87's bits. It stops
// at +-2^24, beyond which a result is infinite or zero, so that the
// exponent arithmetic itself never overflows.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "port/arithmetic.h"
#include "port/bit.h"
#include "port/wide.h"

namespace port::inline PELMORA_ARITHMETIC {

struct soft_ext {
    // Finite nonzero: value = (-1)^sign * sig * 2^(exp - 63), sig >= 2^63.
    // Zero: sig == 0, exp == exp_zero. Infinity: sig == 0, exp == exp_inf.
    // NaN: sig != 0, exp == exp_inf. The two special exponents lie below and
    // above every finite one, so magnitudes order by (exp, sig).
    static constexpr std::int32_t exp_zero = -(std::int32_t{1} << 30);
    static constexpr std::int32_t exp_inf = std::int32_t{1} << 30;
    static constexpr std::int32_t exp_max = std::int32_t{1} << 24;
    static constexpr std::int32_t exp_min = -(std::int32_t{1} << 24);
    static constexpr std::uint64_t top = std::uint64_t{1} << 63;

    std::uint64_t sig = 0;
    std::int32_t exp = exp_zero;
    bool sign = false;
    // Unused: it makes the type 24 bytes, so that the x86-64 calling
    // convention no longer carries it as two 64-bit words. In that form Clang
    // kept exp and sign packed in one register (exp | sign << 32) through
    // every inlined operation and unpacked them at each use; at 24 bytes both
    // compilers keep each field in a register of its own (Clang's Whetstone
    // run 13% fewer instructions, GCC's 0.6%: docs/measurements.md).
    std::uint64_t spare = 0;

    soft_ext() = default;
    PELMORA_INLINE constexpr soft_ext(bool s, std::int32_t e, std::uint64_t m) : sig(m), exp(e), sign(s) {}

    // Exact widenings.
    PELMORA_INLINE constexpr soft_ext(float f);
    PELMORA_INLINE constexpr soft_ext(double d);
    PELMORA_INLINE constexpr explicit soft_ext(std::uint64_t n);
    PELMORA_INLINE constexpr explicit soft_ext(std::int64_t n);
    PELMORA_INLINE constexpr explicit soft_ext(std::uint32_t n) : soft_ext(std::uint64_t{n}) {}
    PELMORA_INLINE constexpr explicit soft_ext(std::int32_t n) : soft_ext(std::int64_t{n}) {}
    PELMORA_INLINE constexpr explicit soft_ext(std::int16_t n) : soft_ext(std::int64_t{n}) {}

    // Narrowings, each rounded once to nearest even.
    PELMORA_INLINE constexpr operator float() const;
    PELMORA_INLINE constexpr explicit operator double() const;
};

namespace soft_detail {

PELMORA_INLINE constexpr bool is_nan(soft_ext a)
{
    return a.exp == soft_ext::exp_inf && a.sig != 0;
}

// Finite and nonzero: the common case, where no special rule applies.
PELMORA_INLINE constexpr bool is_number(soft_ext a)
{
    return a.sig != 0 && a.exp != soft_ext::exp_inf;
}

// x87's default NaN ("real indefinite"), the result of an invalid operation.
inline constexpr soft_ext default_nan{true, soft_ext::exp_inf, 0xC000000000000000u};

// x87's rule for NaN operands: the result is the NaN operand (quiet, as
// every NaN of this type is); of two, the one with the larger significand,
// and of two with one significand, the positive one. At least one of a and b
// is a NaN.
PELMORA_INLINE constexpr soft_ext propagate_nan(soft_ext a, soft_ext b)
{
    if (!is_nan(b))
        return a;
    if (!is_nan(a) || b.sig > a.sig)
        return b;
    if (a.sig > b.sig)
        return a;
    return {a.sign && b.sign, soft_ext::exp_inf, a.sig};
}

PELMORA_INLINE constexpr soft_ext infinity(bool sign)
{
    return {sign, soft_ext::exp_inf, 0};
}

PELMORA_INLINE constexpr soft_ext zero(bool sign)
{
    return {sign, soft_ext::exp_zero, 0};
}

// The one rounding at 64 bits. sig must have its top bit set; extra holds
// the bits below it (top bit: the half; any other: sticky).
PELMORA_INLINE constexpr soft_ext round_pack(bool sign, std::int32_t exp, std::uint64_t sig,
                                                  std::uint64_t extra)
{
    // Up when extra is above the half, or at it with sig odd: one compare,
    // no branch on the common path.
    sig += extra > soft_ext::top - (sig & 1) ? 1u : 0u;
    if (sig == 0) [[unlikely]] {
        sig = soft_ext::top;
        ++exp;
    }
    if (std::uint32_t(exp - soft_ext::exp_min) > std::uint32_t(soft_ext::exp_max - soft_ext::exp_min)) [[unlikely]]
        return exp > 0 ? infinity(sign) : zero(sign);
    return {sign, exp, sig};
}

// From an IEEE binary format's fields: a biased exponent of `exp_bits` bits
// and a fraction of `frac_bits` bits. Exact. A normal number's field lies
// within 1 .. all ones less one, and its value needs no more than the
// fields.
template <int exp_bits>
PELMORA_INLINE constexpr bool is_normal_field(std::uint32_t biased)
{
    return biased - 1 < (std::uint32_t{1} << exp_bits) - 2;
}

template <int exp_bits, int frac_bits>
PELMORA_INLINE constexpr soft_ext unpack_normal(bool sign, std::uint32_t biased, std::uint64_t frac)
{
    constexpr std::int32_t bias = (std::int32_t{1} << (exp_bits - 1)) - 1;
    return {sign, std::int32_t(biased) - bias, (frac << (63 - frac_bits)) | soft_ext::top};
}

template <int exp_bits, int frac_bits>
PELMORA_INLINE constexpr soft_ext unpack(bool sign, std::uint32_t biased, std::uint64_t frac)
{
    constexpr std::uint32_t biased_max = (std::uint32_t{1} << exp_bits) - 1;
    constexpr std::int32_t bias = std::int32_t(biased_max >> 1);
    // Normal numbers first, by far the most common: one range test.
    if (is_normal_field<exp_bits>(biased)) [[likely]]
        return unpack_normal<exp_bits, frac_bits>(sign, biased, frac);
    if (biased == biased_max)
        return {sign, soft_ext::exp_inf, frac == 0 ? 0 : (frac << (63 - frac_bits)) | 0xC000000000000000u};
    if (frac != 0) {
        // Subnormal: normalised here, where the wider exponent has room.
        const int lz = std::countl_zero(frac);
        return {sign, std::int32_t(63 - lz) - frac_bits + 1 - bias, frac << lz};
    }
    return zero(sign);
}

// To an IEEE binary format, rounded once to nearest even, with subnormal
// results, overflow to infinity and the sign of zero kept. Returns the bits.
template <int exp_bits, int frac_bits>
PELMORA_INLINE constexpr std::uint64_t pack(soft_ext a)
{
    constexpr std::int32_t biased_max = (std::int32_t{1} << exp_bits) - 1;
    constexpr std::int32_t bias = biased_max >> 1;
    const std::uint64_t sign_bit = std::uint64_t{a.sign} << (exp_bits + frac_bits);
    // A result in the normal range first (zero, infinity and NaN lie outside
    // the range test): the exponent field less one, plus the kept bits with
    // their leading one, plus one when rounding goes up, all without a
    // branch. A carry out of the rounding steps the field up by one, and
    // past the largest finite value that gives infinity's bits.
    constexpr int cut = 63 - frac_bits;
    if (std::uint32_t(a.exp + (bias - 1)) < std::uint32_t(2 * bias)) [[likely]] {
        const std::uint64_t kept = a.sig >> cut;
        const std::uint64_t rest = a.sig & ((std::uint64_t{1} << cut) - 1);
        // Up when rest is above the half, or at it with kept odd.
        const std::uint64_t up = (rest + (std::uint64_t{1} << (cut - 1)) - 1 + (kept & 1)) >> cut;
        return sign_bit | ((std::uint64_t(a.exp + (bias - 1)) << frac_bits) + kept + up);
    }
    const std::uint64_t inf_bits = sign_bit | (std::uint64_t(biased_max) << frac_bits);
    if (a.exp == soft_ext::exp_inf) {
        if (a.sig == 0)
            return inf_bits;
        // NaN: kept quiet, with the top of its payload.
        return inf_bits | (std::uint64_t{1} << (frac_bits - 1)) | ((a.sig << 2) >> (65 - frac_bits));
    }
    if (a.sig == 0)
        return sign_bit;
    if (a.exp > bias)
        return inf_bits;
    // Below the normal range (all that is left here) the significand loses
    // one bit per step down.
    const std::int32_t below = -(bias - 1) - a.exp; // >= 1
    if (below > 64) // below half the smallest subnormal
        return sign_bit;
    const std::int32_t shift = 63 - frac_bits + below;
    std::uint64_t kept;
    std::uint64_t rest;
    std::uint64_t half;
    if (shift < 64) {
        kept = a.sig >> shift;
        rest = a.sig & ((std::uint64_t{1} << shift) - 1);
        half = std::uint64_t{1} << (shift - 1);
    } else {
        // Only the half (or less) of the smallest subnormal is left.
        kept = 0;
        rest = shift == 64 ? a.sig : 1;
        half = shift == 64 ? soft_ext::top : 2;
    }
    if (rest > half || (rest == half && (kept & 1) != 0))
        ++kept;
    // A subnormal's bits are its kept bits; a carry out of rounding into the
    // leading bit gives the smallest normal's bits, as it must.
    return sign_bit | kept;
}

// |a| + |b| with the given sign; both finite and nonzero.
PELMORA_INLINE constexpr soft_ext add_mags(soft_ext a, soft_ext b, bool sign)
{
    if (a.exp < b.exp) {
        const soft_ext t = a;
        a = b;
        b = t;
    }
    const wide::u128 bs = wide::shift_right_jam({b.sig, 0}, std::uint32_t(a.exp - b.exp));
    std::uint64_t sig = a.sig + bs.hi;
    std::uint64_t extra = bs.lo;
    std::int32_t exp = a.exp;
    if (sig < a.sig) {
        // Carry out of the top bit: one step right, the carry comes back in.
        extra = (sig << 63) | (extra >> 1) | (extra & 1);
        sig = (sig >> 1) | soft_ext::top;
        ++exp;
    }
    return round_pack(sign, exp, sig, extra);
}

// a - b for a and b of opposite signs in a + b terms: |a| - |b| with a's
// sign, or the reverse; both finite and nonzero.
PELMORA_INLINE constexpr soft_ext sub_mags(soft_ext a, soft_ext b)
{
    if (a.exp < b.exp || (a.exp == b.exp && a.sig < b.sig)) {
        const soft_ext t = a;
        a = b;
        b = t;
    }
    if (a.exp == b.exp && a.sig == b.sig)
        return zero(false); // x - x is +0 when rounding to nearest
    const wide::u128 bs = wide::shift_right_jam({b.sig, 0}, std::uint32_t(a.exp - b.exp));
    wide::u128 diff = wide::sub({a.sig, 0}, bs);
    std::int32_t exp = a.exp;
    if (diff.hi == 0) {
        // Only when the exponents differ by one or less: exact, no sticky.
        diff = {diff.lo, 0};
        exp -= 64;
    }
    const int lz = std::countl_zero(diff.hi);
    diff = wide::shift_left(diff, std::uint32_t(lz));
    return round_pack(a.sign, exp - lz, diff.hi, diff.lo);
}

PELMORA_INLINE constexpr soft_ext negate(soft_ext a)
{
    a.sign = !a.sign;
    return a;
}

// Each operation on two finite nonzero operands, the common case, on its
// own: the general operations and the mixed ones with a float or a double
// (after the narrowings) call them.
PELMORA_INLINE constexpr soft_ext add_numbers(soft_ext a, soft_ext b)
{
    if (a.sign == b.sign)
        return add_mags(a, b, a.sign);
    return sub_mags(a, b);
}

PELMORA_INLINE constexpr soft_ext add(soft_ext a, soft_ext b)
{
    if (is_number(a) && is_number(b)) [[likely]]
        return add_numbers(a, b);
    if (is_nan(a) || is_nan(b))
        return propagate_nan(a, b);
    if (a.exp == soft_ext::exp_inf) {
        if (b.exp == soft_ext::exp_inf && a.sign != b.sign)
            return default_nan;
        return a;
    }
    if (b.exp == soft_ext::exp_inf)
        return b;
    if (a.sig == 0) {
        if (b.sig == 0)
            return zero(a.sign && b.sign);
        return b;
    }
    return a;
}

// a - b is a + (-b), except that a NaN b passes through with its own sign,
// as x87's subtraction gives it.
PELMORA_INLINE constexpr soft_ext sub(soft_ext a, soft_ext b)
{
    if (!(is_number(a) && is_number(b)) && (is_nan(a) || is_nan(b))) [[unlikely]]
        return propagate_nan(a, b);
    return add(a, negate(b));
}

PELMORA_INLINE constexpr soft_ext sub_numbers(soft_ext a, soft_ext b)
{
    return add_numbers(a, negate(b));
}

PELMORA_INLINE constexpr soft_ext mul_numbers(soft_ext a, soft_ext b)
{
    wide::u128 p = wide::mul(a.sig, b.sig);
    std::int32_t exp = a.exp + b.exp;
    if ((p.hi & soft_ext::top) != 0)
        ++exp;
    else
        p = wide::shift_left(p, 1);
    return round_pack(a.sign != b.sign, exp, p.hi, p.lo);
}

PELMORA_INLINE constexpr soft_ext mul(soft_ext a, soft_ext b)
{
    const bool sign = a.sign != b.sign;
    if (is_number(a) && is_number(b)) [[likely]]
        return mul_numbers(a, b);
    if (is_nan(a) || is_nan(b))
        return propagate_nan(a, b);
    if (a.exp == soft_ext::exp_inf || b.exp == soft_ext::exp_inf) {
        if (a.sig == 0 && a.exp != soft_ext::exp_inf)
            return default_nan; // 0 * inf
        if (b.sig == 0 && b.exp != soft_ext::exp_inf)
            return default_nan;
        return infinity(sign);
    }
    return zero(sign);
}

PELMORA_INLINE constexpr soft_ext div_numbers(soft_ext a, soft_ext b)
{
    const bool sign = a.sign != b.sign;
    // The quotient's leading bit lands at the top: a.sig 2^64 / b.sig
    // when a.sig < b.sig, else a.sig 2^63 / b.sig.
    std::int32_t exp = a.exp - b.exp;
    // By a power of two (half the run's divisions, by 2.0): exact, the
    // exponents alone.
    if (b.sig == soft_ext::top)
        return round_pack(sign, exp, a.sig, 0);
    std::uint64_t n_hi = a.sig;
    std::uint64_t n_lo = 0;
    if (a.sig >= b.sig) {
        n_hi = a.sig >> 1;
        n_lo = a.sig << 63;
    } else {
        --exp;
    }
    const wide::quotient qr = wide::divide(n_hi, n_lo, b.sig);
    // The remainder against half the divisor stands for the bits below.
    std::uint64_t extra = 0;
    if (qr.r != 0) {
        const std::uint64_t other = b.sig - qr.r;
        extra = qr.r > other ? 0xC000000000000000u : qr.r == other ? soft_ext::top : 0x4000000000000000u;
    }
    return round_pack(sign, exp, qr.q, extra);
}

// a / b with b a float's significand (its low 40 bits zero): where 64-bit
// division is an instruction, two of them by the 24 bits, a.sig over d in
// full and the remainder's next bits, and no reciprocal.
PELMORA_INLINE constexpr soft_ext div_by_float(soft_ext a, soft_ext b)
{
#if PELMORA_WIDE_DIV64
    const bool sign = a.sign != b.sign;
    std::int32_t exp = a.exp - b.exp;
    if (b.sig == soft_ext::top)
        return round_pack(sign, exp, a.sig, 0);
    // The quotient a.sig 2^s / d has its leading bit at the top: s = 23 when
    // a.sig >= b.sig, else 24 (as in div_numbers, at 2^40 the scale).
    const std::uint64_t d = b.sig >> 40; // [2^23, 2^24)
    std::uint32_t s = 23;
    if (a.sig < b.sig) {
        s = 24;
        --exp;
    }
    const std::uint64_t q1 = a.sig / d;
    const std::uint64_t n2 = (a.sig % d) << s; // below 2^48
    const std::uint64_t q = (q1 << s) + n2 / d;
    const std::uint64_t r = n2 % d;
    // The remainder against half the divisor, as in div_numbers, but never
    // at it: n2 is a multiple of 2^23, and r = d / 2 would make it an odd
    // multiple of d / 2, which has fewer factors of two (d is not 2^23).
    std::uint64_t extra = 0;
    if (r != 0)
        extra = r > d - r ? 0xC000000000000000u : 0x4000000000000000u;
    return round_pack(sign, exp, q, extra);
#else
    return div_numbers(a, b);
#endif
}

PELMORA_INLINE constexpr soft_ext div(soft_ext a, soft_ext b)
{
    const bool sign = a.sign != b.sign;
    if (is_number(a) && is_number(b)) [[likely]]
        return div_numbers(a, b);
    if (is_nan(a) || is_nan(b))
        return propagate_nan(a, b);
    if (a.exp == soft_ext::exp_inf)
        return b.exp == soft_ext::exp_inf ? default_nan : infinity(sign);
    if (b.exp == soft_ext::exp_inf)
        return zero(sign);
    if (b.sig == 0)
        return a.sig == 0 ? default_nan : infinity(sign);
    return zero(sign);
}

PELMORA_INLINE constexpr bool equal(soft_ext a, soft_ext b)
{
    if (is_nan(a) || is_nan(b))
        return false;
    if (a.exp == soft_ext::exp_zero && b.exp == soft_ext::exp_zero)
        return true; // zeros of either sign
    return a.sign == b.sign && a.exp == b.exp && a.sig == b.sig;
}

PELMORA_INLINE constexpr bool mag_less(soft_ext a, soft_ext b)
{
    return a.exp < b.exp || (a.exp == b.exp && a.sig < b.sig);
}

PELMORA_INLINE constexpr bool less(soft_ext a, soft_ext b)
{
    if (is_nan(a) || is_nan(b))
        return false;
    if (a.sign != b.sign)
        return a.sign && !(a.exp == soft_ext::exp_zero && b.exp == soft_ext::exp_zero);
    return a.sign ? mag_less(b, a) : mag_less(a, b);
}

PELMORA_INLINE constexpr bool less_equal(soft_ext a, soft_ext b)
{
    if (is_nan(a) || is_nan(b))
        return false;
    return less(a, b) || equal(a, b);
}

} // namespace soft_detail

PELMORA_INLINE constexpr soft_ext::soft_ext(float f)
    : soft_ext(soft_detail::unpack<8, 23>(port::bit_cast<std::uint32_t>(f) >> 31,
                                          (port::bit_cast<std::uint32_t>(f) >> 23) & 0xFFu,
                                          port::bit_cast<std::uint32_t>(f) & 0x7FFFFFu))
{
}

PELMORA_INLINE constexpr soft_ext::soft_ext(double d)
    : soft_ext(soft_detail::unpack<11, 52>(port::bit_cast<std::uint64_t>(d) >> 63,
                                           std::uint32_t(port::bit_cast<std::uint64_t>(d) >> 52) & 0x7FFu,
                                           port::bit_cast<std::uint64_t>(d) & 0xFFFFFFFFFFFFFu))
{
}

PELMORA_INLINE constexpr soft_ext::soft_ext(std::uint64_t n)
{
    if (n != 0) {
        const int lz = std::countl_zero(n);
        sig = n << lz;
        exp = 63 - lz;
    }
}

PELMORA_INLINE constexpr soft_ext::soft_ext(std::int64_t n)
    : soft_ext(n < 0 ? std::uint64_t{0} - std::uint64_t(n) : std::uint64_t(n))
{
    sign = n < 0;
}

PELMORA_INLINE constexpr soft_ext::operator float() const
{
    return port::bit_cast<float>(std::uint32_t(soft_detail::pack<8, 23>(*this)));
}

PELMORA_INLINE constexpr soft_ext::operator double() const
{
    return port::bit_cast<double>(soft_detail::pack<11, 52>(*this));
}

namespace soft_detail {

// A float's or a double's class and, when normal, its value, read from its
// own bits.
PELMORA_INLINE constexpr bool is_normal(float f)
{
    return is_normal_field<8>((port::bit_cast<std::uint32_t>(f) >> 23) & 0xFFu);
}

PELMORA_INLINE constexpr bool is_normal(double d)
{
    return is_normal_field<11>(std::uint32_t(port::bit_cast<std::uint64_t>(d) >> 52) & 0x7FFu);
}

PELMORA_INLINE constexpr soft_ext widen_normal(float f)
{
    const std::uint32_t bits = port::bit_cast<std::uint32_t>(f);
    return unpack_normal<8, 23>(bits >> 31, (bits >> 23) & 0xFFu, bits & 0x7FFFFFu);
}

PELMORA_INLINE constexpr soft_ext widen_normal(double d)
{
    const std::uint64_t bits = port::bit_cast<std::uint64_t>(d);
    return unpack_normal<11, 52>(bits >> 63, std::uint32_t(bits >> 52) & 0x7FFu, bits & 0xFFFFFFFFFFFFFu);
}

} // namespace soft_detail

// Every operator for (ext, ext) and for ext with a float or a double on
// either side, so that no mixed expression falls back on the built-in float
// operators through the conversion to float.
//
// + - * / with a float or a double test its class on its own bits: a
// normal one (nearly every operand of a run) with a finite nonzero ext goes
// straight to the operation on two numbers, and the compiler need not prove
// the widened operand a number through the widening's branches (Clang did
// not, and tested each such operand twice more); in WebAssembly the float's
// significand, its low 40 bits known zero, then needs half the limbs'
// products. Anything else takes the general operation.
#define PELMORA_SOFT_EXT_ARITHMETIC(op, general, numbers, by_float)                                       \
    PELMORA_INLINE constexpr soft_ext operator op(soft_ext a, soft_ext b) { return soft_detail::general(a, b); } \
    PELMORA_SOFT_EXT_MIXED(op, general, numbers, by_float, float)                                         \
    PELMORA_SOFT_EXT_MIXED(op, general, numbers, numbers, double)

#define PELMORA_SOFT_EXT_MIXED(op, general, numbers, by_type, type)                                       \
    PELMORA_INLINE constexpr soft_ext operator op(soft_ext a, type f)                                    \
    {                                                                                                     \
        if (soft_detail::is_normal(f) && soft_detail::is_number(a)) [[likely]]                           \
            return soft_detail::by_type(a, soft_detail::widen_normal(f));                                 \
        return soft_detail::general(a, soft_ext{f});                                                      \
    }                                                                                                     \
    PELMORA_INLINE constexpr soft_ext operator op(type f, soft_ext b)                                    \
    {                                                                                                     \
        if (soft_detail::is_normal(f) && soft_detail::is_number(b)) [[likely]]                           \
            return soft_detail::numbers(soft_detail::widen_normal(f), b);                                 \
        return soft_detail::general(soft_ext{f}, b);                                                      \
    }

PELMORA_SOFT_EXT_ARITHMETIC(+, add, add_numbers, add_numbers)
PELMORA_SOFT_EXT_ARITHMETIC(-, sub, sub_numbers, sub_numbers)
PELMORA_SOFT_EXT_ARITHMETIC(*, mul, mul_numbers, mul_numbers)
PELMORA_SOFT_EXT_ARITHMETIC(/, div, div_numbers, div_by_float)

#undef PELMORA_SOFT_EXT_MIXED
#undef PELMORA_SOFT_EXT_ARITHMETIC

#define PELMORA_SOFT_EXT_BINARY(op, result, body)                                                         \
    PELMORA_INLINE constexpr result operator op(soft_ext a, soft_ext b) { return body; }             \
    PELMORA_INLINE constexpr result operator op(soft_ext a, float f) { const soft_ext b{f}; return body; } \
    PELMORA_INLINE constexpr result operator op(float f, soft_ext b) { const soft_ext a{f}; return body; } \
    PELMORA_INLINE constexpr result operator op(soft_ext a, double f) { const soft_ext b{f}; return body; } \
    PELMORA_INLINE constexpr result operator op(double f, soft_ext b) { const soft_ext a{f}; return body; }

PELMORA_SOFT_EXT_BINARY(==, bool, soft_detail::equal(a, b))
PELMORA_SOFT_EXT_BINARY(!=, bool, !soft_detail::equal(a, b))
PELMORA_SOFT_EXT_BINARY(<, bool, soft_detail::less(a, b))
PELMORA_SOFT_EXT_BINARY(<=, bool, soft_detail::less_equal(a, b))
PELMORA_SOFT_EXT_BINARY(>, bool, soft_detail::less(b, a))
PELMORA_SOFT_EXT_BINARY(>=, bool, soft_detail::less_equal(b, a))

#undef PELMORA_SOFT_EXT_BINARY

PELMORA_INLINE constexpr soft_ext operator-(soft_ext a)
{
    return soft_detail::negate(a);
}

// Truncation toward zero. |q| >= 2^15 (or 2^31), infinity and NaN give the
// lowest value, as the x87 integer store does; -32768 itself is the lowest
// value too, so the rule needs no exception for it.
PELMORA_INLINE constexpr std::int16_t trunc_int16(soft_ext q)
{
    if (q.exp >= 15)
        return std::numeric_limits<std::int16_t>::min();
    if (q.exp < 0)
        return 0;
    const auto mag = std::int16_t(q.sig >> (63 - q.exp));
    return q.sign ? std::int16_t(-mag) : mag;
}

PELMORA_INLINE constexpr std::int32_t trunc_int32(soft_ext q)
{
    if (q.exp >= 31)
        return std::numeric_limits<std::int32_t>::min();
    if (q.exp < 0)
        return 0;
    const auto mag = std::int32_t(q.sig >> (63 - q.exp));
    return q.sign ? -mag : mag;
}

using ext = soft_ext;
inline constexpr char arithmetic[] = "software extended";

} // namespace port::inline PELMORA_ARITHMETIC
