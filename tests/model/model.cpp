// The model's evaluation. Each routine and module works in MPFR registers of
// its own (module-level, so no call allocates), because the routines call
// one another while their callers hold partial results. Precision is the
// extended width for every register; rounding to float is done by hand in
// to_float, the only place that knows binary32's range.
#include "tests/model/model.h"
#include "tests/model/model_mpfr.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include <mpfr.h>

namespace model {
namespace {

// Working precision in bits of the pool registers. reg reads it once, when it first builds the
// pool; after that it changes only through set_precision, which resizes the registers along with
// it.
int ext_bits = 64;

// Register blocks: sin 0-11, cos 12-13, atan 14-27, sqrt 28-39, exp 40-55,
// log10 56-71, log 72-75, modules 76-87.
constexpr int pool_size = 88;
mpfr_t pool[pool_size];
bool pool_ready = false;
mpfr_t narrowing; // to_float's working register; its precision varies
mpfr_t splitting; // wide's, at 64 bits whatever the extended width

// The first call initialises every register, so any function that touches pool, narrowing or
// splitting without asking for a register of its own must call reg(0) first. Nothing clears the
// registers, so the pointers stay good for the life of the process. The contents are shared: a
// caller's values survive a nested call only because the block numbers do not overlap.
mpfr_ptr reg(int i)
{
    if (!pool_ready) {
        for (auto& r : pool)
            mpfr_init2(r, ext_bits);
        mpfr_init2(narrowing, 24);
        mpfr_init2(splitting, 64);
        pool_ready = true;
    }
    return pool[i];
}

constexpr mpfr_rnd_t near = MPFR_RNDN;

// Exact at any width of at least 24 bits. A double in set_double needs 53.
void set_float(mpfr_ptr r, std::uint32_t bits)
{
    mpfr_set_flt(r, std::bit_cast<float>(bits), near);
}

void set_double(mpfr_ptr r, std::uint64_t bits)
{
    mpfr_set_d(r, std::bit_cast<double>(bits), near);
}

// Round to the nearest binary32, ties to even, with binary32's own range:
// below 2^-126 the precision shrinks with the exponent (subnormals), from
// 2^128 up the result is infinite.
std::uint32_t to_float(mpfr_srcptr v)
{
    reg(0); // the registers, `narrowing` among them, exist
    const std::uint32_t sign = mpfr_signbit(v) ? 0x80000000u : 0u;
    if (mpfr_nan_p(v))
        return 0x7FC00000u;
    if (mpfr_inf_p(v))
        return sign | 0x7F800000u;
    if (mpfr_zero_p(v))
        return sign;
    // MPFR's exponent is one above the IEEE one because its mantissa lies in [0.5, 1). A value in
    // [2^-126, 2^-125) has e = -125 and keeps 24 bits; e = -126 keeps 23, and so on down to e =
    // -148, where a single bit is left. At e = -149 p is 0, which no MPFR variable can hold, so
    // that case is settled by comparison.
    const mpfr_exp_t e = mpfr_get_exp(v); // |v| in [2^(e-1), 2^e)
    const long p = e >= -125 ? 24 : long(e) + 149;
    if (p < 1) {
        // |v| < 2^-149: 0 or the least subnormal; exactly 2^-150 is a tie to 0.
        if (e == -149 && (sign ? mpfr_cmp_si_2exp(v, -1, -150) < 0 : mpfr_cmp_ui_2exp(v, 1, -150) > 0))
            return sign | 1u;
        return sign;
    }
    // Setting the precision discards the old contents, so it has to come before the value is
    // copied in.
    mpfr_set_prec(narrowing, p);
    mpfr_set(narrowing, v, near);
    // The range is tested after rounding, since rounding can carry into the next binade. A value
    // just under 2^128 rounds to 2^128, whose exponent here is 129, while the largest finite float
    // has 128. The final conversion to float is then exact.
    if (mpfr_get_exp(narrowing) > 128)
        return sign | 0x7F800000u;
    return std::bit_cast<std::uint32_t>(mpfr_get_flt(narrowing, near));
}

// A store into a float variable.
void store(mpfr_ptr v)
{
    // Rounds in place, so the bits beyond binary32 are gone for the steps that follow. Where a
    // routine calls this, and where it does not, decides its last bits; moving or dropping a call
    // changes results.
    set_float(v, to_float(v));
}

bool is_negative(std::uint32_t f)
{
    // False for -0, whose sign bit is set but which does not compare below zero.
    return std::bit_cast<float>(f) < 0.0f;
}

constexpr std::uint32_t pi_2 = 0x3FC90FDBu;

// Horner chain c[0] * v + c[1], times v, plus c[2], ...: coefficients from
// the highest power down, every step at extended precision.
void horner(mpfr_ptr acc, const std::uint32_t* c, int n, mpfr_srcptr v, mpfr_ptr coef)
{
    set_float(acc, c[0]);
    for (int i = 1; i < n; ++i) {
        set_float(coef, c[i]);
        mpfr_mul(acc, acc, v, near);
        mpfr_add(acc, acc, coef, near);
    }
}

// One slot per routine, indexed by its enum value; null means that its calls are not recorded.
// pass_arguments fills the slots for the length of one run.
std::vector<std::uint32_t>* recording[7] = {};

void record(Routine r, std::uint32_t x)
{
    if (auto* list = recording[int(r)])
        list->push_back(x);
}

} // namespace

// The pool must exist before its registers can be resized, hence the reg(0). Resizing wipes every
// register, so this belongs between evaluations, never inside one. narrowing and splitting keep
// their own precisions.
void set_precision(int bits)
{
    reg(0);
    ext_bits = bits;
    for (auto& r : pool)
        mpfr_set_prec(r, bits);
}

int precision()
{
    return ext_bits;
}

// Works in quarter turns: divide by pi_2, drop multiples of 4, fold into [-1, 1], then evaluate an
// odd polynomial. For 7 pi_2, x_norm is 7, 7 / 4 truncates to 1, 7 - 4 leaves 3, and the first
// fold gives 2 - 3 = -1. The polynomial at -1 then yields about -1.
std::uint32_t sin(std::uint32_t xb)
{
    record(Routine::sin, xb);
    static constexpr std::uint32_t c[] = {0x391ED7BAu, 0xBB992663u, 0x3DA33458u, 0xBF255DE1u, 0x3FC90FDBu};
    mpfr_ptr x_norm = reg(0), t = reg(1), y = reg(2), x_2 = reg(3), coef = reg(4);

    set_float(x_norm, xb);
    set_float(t, pi_2);
    mpfr_div(x_norm, x_norm, t, near);
    store(x_norm);
    if (mpfr_cmpabs_ui(x_norm, 4) > 0) {
        mpfr_div_ui(t, x_norm, 4, near);
        // Toward zero into 16 bits; out of range the x87 store's -32768.
        long x_int = -32768;
        // The open bounds admit exactly the values that truncate into -32768 to 32767; -32768.5
        // still passes. At x_norm = 131072 the quotient is 32768, so x_int stays -32768 and the
        // subtraction doubles x_norm to 262144. The folds cannot bring that back, and the
        // polynomial runs far outside [-1, 1].
        if (mpfr_cmp_si(t, -32769) > 0 && mpfr_cmp_si(t, 32768) < 0)
            x_int = mpfr_get_si(t, MPFR_RNDZ);
        mpfr_set_si(t, x_int * 4, near);
        mpfr_sub(x_norm, x_norm, t, near);
        store(x_norm);
    }
    // Half-turn fold at +-2, then quarter-turn fold at +-1; both subtract
    // from +-2. mpfr_sub, not mpfr_si_sub: 2 - 2 must be +0 as in IEEE.
    for (int fold = 2; fold >= 1; --fold) {
        // The comparisons are strict, so x_norm = 2 passes the first fold untouched and becomes 2
        // - 2 = +0 in the second. 1.5 becomes 0.5 in the second fold; 2.5 becomes -0.5 in the
        // first and is then left alone.
        const int side = mpfr_cmp_si(x_norm, fold) > 0 ? 1 : mpfr_cmp_si(x_norm, -fold) < 0 ? -1 : 0;
        if (side != 0) {
            mpfr_set_si(t, 2 * side, near);
            mpfr_sub(x_norm, t, x_norm, near);
            store(x_norm);
        }
    }
    mpfr_mul(x_2, x_norm, x_norm, near);
    store(x_2);
    horner(y, c, 5, x_2, coef);
    mpfr_mul(y, y, x_norm, near);
    return to_float(y);
}

// Evaluates sin(x + pi_2). The sum is rounded to float before the call, since sin takes float
// bits, and that rounding is part of the result. The sum sits outside registers 0 to 11, which sin
// overwrites.
std::uint32_t cos(std::uint32_t xb)
{
    record(Routine::cos, xb);
    mpfr_ptr v = reg(12), p = reg(13);
    set_float(v, xb);
    set_float(p, pi_2);
    mpfr_add(v, v, p, near);
    auto* saved = recording[int(Routine::sin)];
    recording[int(Routine::sin)] = nullptr; // only the run's own sin calls count
    const std::uint32_t r = sin(to_float(v));
    recording[int(Routine::sin)] = saved;
    return r;
}

// Above 1 in magnitude the polynomial runs on the reciprocal, and the result is taken from pi_2.
// For -2 the reciprocal is -0.5 and the polynomial gives about -0.464; pi_2 plus that is about
// 1.107, negated to -1.107.
std::uint32_t atan(std::uint32_t xb)
{
    record(Routine::atan, xb);
    static constexpr std::uint32_t c[] = {0xBB84D7E7u, 0x3CB31652u, 0xBD6501C4u, 0x3DC577DFu,
                                          0xBE0E6C63u, 0x3E4C40A6u, 0xBEAAA61Cu, 0x3F7FFFF5u};
    mpfr_ptr a = reg(14), a_2 = reg(15), y = reg(16), coef = reg(17), p = reg(18);

    set_float(a, xb);
    if (mpfr_cmpabs_ui(a, 1) > 0) {
        mpfr_ui_div(a, 1, a, near);
        store(a);
    }
    mpfr_mul(a_2, a, a, near);
    store(a_2);
    horner(y, c, 8, a_2, coef);
    mpfr_mul(y, y, a, near);
    store(y);
    // a may hold the reciprocal by now, so the argument is loaded again for the second test.
    set_float(a, xb);
    // This test includes 1 while the one for the reciprocal excludes it. At exactly 1 the
    // polynomial is taken at 1 itself and its value is still subtracted from pi_2, so the two
    // comparisons must not be made alike.
    if (mpfr_cmpabs_ui(a, 1) >= 0) {
        set_float(p, pi_2);
        if (is_negative(xb)) {
            mpfr_add(y, p, y, near);
            mpfr_neg(y, y, near);
        } else {
            mpfr_sub(y, p, y, near);
        }
    }
    return to_float(y);
}

std::uint32_t sqrt(std::uint32_t xb)
{
    record(Routine::sqrt, xb);
    mpfr_ptr x_norm = reg(28), root_pwr = reg(29), y = reg(30), t = reg(31), a = reg(32), b = reg(33);

    set_float(x_norm, xb);
    if (mpfr_sgn(x_norm) <= 0)
        return 0u;
    mpfr_set_ui(root_pwr, 1, near);
    if (mpfr_cmp_ui(x_norm, 1) > 0) {
        while (mpfr_cmp_ui(x_norm, 1) > 0) {
            mpfr_mul_ui(root_pwr, root_pwr, 2, near);
            store(root_pwr);
            mpfr_div_ui(x_norm, x_norm, 4, near); // times 0.25, exactly
            store(x_norm);
        }
    } else {
        while (mpfr_cmp_ui_2exp(x_norm, 1, -2) < 0) {
            mpfr_div_ui(root_pwr, root_pwr, 2, near); // times 0.5, exactly
            store(root_pwr);
            mpfr_mul_ui(x_norm, x_norm, 4, near);
            store(x_norm);
        }
    }
    // The first estimate is a + b / (x_norm + t), rounded to float only once, after the last
    // addition.
    set_float(a, 0x400C2C3Du);
    set_float(b, 0xC0422B6Bu);
    set_float(t, 0x3FC5C5D6u);
    mpfr_add(t, t, x_norm, near);
    mpfr_div(t, b, t, near);
    mpfr_add(y, a, t, near);
    store(y);
    // Newton's step for a square root, the mean of y and x_norm / y. Quotient and sum stay at
    // extended precision; only the halved result is stored. The count is fixed, with no test for
    // convergence.
    for (int step = 0; step < 2; ++step) {
        mpfr_div(t, x_norm, y, near);
        mpfr_add(t, t, y, near);
        mpfr_div_ui(y, t, 2, near); // times 0.5, exactly
        store(y);
    }
    mpfr_mul(y, y, root_pwr, near);
    return to_float(y);
}

// Computes e^|x| as a power of e^2 times a polynomial on the remainder, and takes the reciprocal
// for negative arguments. Beyond 88 in magnitude the result is 0 for either sign; 88 itself is
// still evaluated.
std::uint32_t exp(std::uint32_t xb)
{
    record(Routine::exp, xb);
    static constexpr std::uint32_t c[] = {0x3956A4B8u, 0x3ABCA608u, 0x3C0874AAu, 0x3D2A8979u,
                                          0x3E2AAB03u, 0x3F00006Au, 0x3F7FFFFEu};
    mpfr_ptr x1 = reg(40), e_pwr = reg(41), e = reg(42), y = reg(43), coef = reg(44);

    set_float(x1, xb & 0x7FFFFFFFu); // fabs, exact
    if (mpfr_cmp_ui(x1, 88) > 0)
        return 0u;
    set_float(e, 0x402DF854u);
    mpfr_set_ui(e_pwr, 1, near);
    // Each pass moves 2 from x1 into e_pwr and ends with x1 in [-1, 1). For 5, x1 goes 3, 1, -1,
    // so three passes give e^6, and the polynomial supplies e^-1. With |x| at most 88 there are at
    // most 44 passes, so e_pwr stays near e^88 or below, within float range.
    while (mpfr_cmp_ui(x1, 1) >= 0) {
        mpfr_mul(e_pwr, e_pwr, e, near);
        mpfr_mul(e_pwr, e_pwr, e, near);
        store(e_pwr);
        mpfr_sub_ui(x1, x1, 2, near);
        store(x1);
    }
    horner(y, c, 7, x1, coef);
    mpfr_mul(y, y, x1, near);
    mpfr_add_ui(y, y, 1, near);
    store(y);
    mpfr_mul(y, y, e_pwr, near);
    store(y);
    if (is_negative(xb)) {
        mpfr_ui_div(y, 1, y, near);
        store(y);
    }
    return to_float(y);
}

namespace {

// log10's sum at extended precision, left in reg(56).
mpfr_srcptr log10_sum(std::uint32_t xb)
{
    static constexpr std::uint32_t c[] = {0x3E43EE09u, 0x3DC14874u, 0x3E35C859u, 0x3E9423C9u, 0x3F5E5C07u};
    mpfr_ptr sum = reg(56), x_norm = reg(57), x_log = reg(58), frac = reg(59), frac_2 = reg(60), t = reg(61),
             coef = reg(62);

    set_float(x_norm, xb);
    if (mpfr_sgn(x_norm) <= 0) {
        mpfr_set_zero(sum, +1);
        return sum;
    }
    // When x_norm equals c_r10 the series is zero and x_log alone is the answer, so the count
    // starts at one half and not at 0.
    mpfr_set_d(x_log, 0.5, near);
    if (mpfr_cmp_ui(x_norm, 10) >= 0) {
        // A tenth has no exact binary form, so multiplying by this double is not the same as
        // dividing by 10, and the difference can reach the stored x_norm.
        set_double(t, 0x3FB999999999999Aull); // 0.1 as a double
        while (mpfr_cmp_ui(x_norm, 10) >= 0) {
            mpfr_add_ui(x_log, x_log, 1, near);
            store(x_log);
            mpfr_mul(x_norm, x_norm, t, near);
            store(x_norm);
        }
    } else {
        while (mpfr_cmp_ui(x_norm, 1) < 0) {
            mpfr_sub_ui(x_log, x_log, 1, near);
            store(x_log);
            mpfr_mul_ui(x_norm, x_norm, 10, near);
            store(x_norm);
        }
    }
    set_float(coef, 0x404A62C2u); // c_r10
    mpfr_sub(frac, x_norm, coef, near);
    mpfr_add(t, x_norm, coef, near);
    mpfr_div(frac, frac, t, near);
    store(frac);
    mpfr_mul(frac_2, frac, frac, near);
    store(frac_2);
    horner(sum, c, 5, frac_2, coef);
    mpfr_mul(sum, sum, frac, near);
    store(sum); // y
    // The last addition is left unrounded, because log multiplies this sum and log10_wide reports
    // its extended bits.
    mpfr_add(sum, sum, x_log, near);
    return sum;
}

} // namespace

// Splits v into a sign, a 64-bit integer and a power of two, with value significand * 2^exponent.
// For 1.0 that is 2^63 and -63. Zero keeps its sign with both numbers at 0. v must be finite, as
// infinities and NaN have no exponent to read.
Wide wide(mpfr_srcptr v)
{
    Wide w{mpfr_signbit(v) != 0, 0, 0};
    if (mpfr_zero_p(v))
        return w;
    // |v| = m * 2^e with m in [0.5, 1): the significand is m * 2^64.
    reg(0); // `splitting` exists
    mpfr_abs(splitting, v, near);
    // Read from the copy and not from v: when v is wider than 64 bits, the copy's rounding can
    // carry into the next binade.
    const mpfr_exp_t e = mpfr_get_exp(splitting);
    mpfr_set_exp(splitting, 64);
    w.significand = mpfr_get_uj(splitting, MPFR_RNDZ);
    w.exponent = std::int32_t(e - 64);
    return w;
}

Wide log10_wide(std::uint32_t xb)
{
    record(Routine::log10, xb);
    return wide(log10_sum(xb));
}

// The inverse of wide followed by the rounding to float. A negative zero comes back as -0. The
// register is local, so it has to be cleared here.
std::uint32_t narrow(const Wide& w)
{
    mpfr_t v;
    mpfr_init2(v, 64);
    mpfr_set_uj_2exp(v, w.significand, w.exponent, near); // exact
    if (w.negative)
        mpfr_neg(v, v, near);
    const std::uint32_t f = to_float(v);
    mpfr_clear(v);
    return f;
}

// The product that log rounds, given in its extended form. It records nothing, so calling it
// leaves the argument lists alone.
Wide log_product(std::uint32_t xb)
{
    mpfr_ptr r = reg(74), c = reg(75);
    mpfr_set(r, log10_sum(xb), near);
    set_double(c, 0x40026BB1BBB58975ull);
    mpfr_mul(r, r, c, near);
    return wide(r);
}

std::uint32_t log10(std::uint32_t xb)
{
    record(Routine::log10, xb);
    return to_float(log10_sum(xb));
}

// log10's sum goes into the product without first being rounded to float, so this can differ from
// multiplying the result of log10.
std::uint32_t log(std::uint32_t xb)
{
    record(Routine::log, xb);
    mpfr_ptr r = reg(72), c = reg(73);
    auto* saved = recording[int(Routine::log10)];
    recording[int(Routine::log10)] = nullptr;
    mpfr_set(r, log10_sum(xb), near);
    recording[int(Routine::log10)] = saved;
    set_double(c, 0x40026BB1BBB58975ull); // 2.302585093 as a double
    mpfr_mul(r, r, c, near);
    return to_float(r);
}

std::uint32_t evaluate(Routine r, std::uint32_t x)
{
    switch (r) {
    case Routine::sin: return sin(x);
    case Routine::cos: return cos(x);
    case Routine::atan: return atan(x);
    case Routine::sqrt: return sqrt(x);
    case Routine::exp: return exp(x);
    case Routine::log10: return log10(x);
    case Routine::log: return log(x);
    }
    return 0;
}

// ---- The modules ------------------------------------------------------------

namespace {

constexpr std::uint32_t one = 0x3F800000u, minus_one = 0xBF800000u;

// The weights at loop scale 10, in 16-bit arithmetic.
constexpr std::int16_t I = 10;
// Each product must fit 16 bits. The largest, 899 * 10 = 8990, does; a scale above 36 would take
// n8 past 32767.
constexpr std::int16_t n1 = 0, n2 = 12 * I, n3 = 14 * I, n4 = 345 * I, n6 = 210 * I, n7 = 32 * I, n8 = 899 * I,
                       n9 = 616 * I, n10 = 0, n11 = 93 * I;

// One update of modules 2 and 3: ((a op b) op c) op d with the given signs,
// then times t (or divided by t2), stored.
std::uint32_t update(const std::uint32_t (&e)[5], const int (&sign)[4], std::uint32_t factor, bool divide)
{
    mpfr_ptr acc = reg(76), v = reg(77);
    set_float(acc, e[1]);
    if (sign[0] < 0)
        mpfr_neg(acc, acc, near);
    for (int i = 1; i < 4; ++i) {
        set_float(v, e[i + 1]);
        if (sign[i] > 0)
            mpfr_add(acc, acc, v, near);
        else
            mpfr_sub(acc, acc, v, near);
    }
    set_float(v, factor);
    if (divide)
        mpfr_div(acc, acc, v, near);
    else
        mpfr_mul(acc, acc, v, near);
    return to_float(acc);
}

constexpr int row1[4] = {1, 1, 1, -1}, row2[4] = {1, 1, -1, 1}, row3[4] = {1, -1, 1, 1}, row4[4] = {-1, 1, 1, 1};

// The order matters, because each line already sees the elements written before it. From 1, -1,
// -1, -1 the first line gives (1 - 1 - 1 + 1) * t = 0, and the second then starts from that 0, not
// from 1.
void four_updates(State& s, bool last_divides)
{
    s.e1[1] = update(s.e1, row1, s.t, false);
    s.e1[2] = update(s.e1, row2, s.t, false);
    s.e1[3] = update(s.e1, row3, s.t, false);
    s.e1[4] = last_divides ? update(s.e1, row4, s.t2, true) : update(s.e1, row4, s.t, false);
}

// One line of module 7: t * atan(t2 * sin(v) * cos(v) / (cos(x + y) + cos(x - y) - 1)).
std::uint32_t trig_line(const State& s, std::uint32_t v)
{
    mpfr_ptr den = reg(78), prod = reg(79), a = reg(80), b = reg(81);
    set_float(a, s.x);
    set_float(b, s.y);
    mpfr_add(den, a, b, near);
    const std::uint32_t c_sum = cos(to_float(den));
    mpfr_sub(den, a, b, near);
    const std::uint32_t c_diff = cos(to_float(den));
    set_float(den, c_sum);
    set_float(a, c_diff);
    mpfr_add(den, den, a, near);
    mpfr_sub_ui(den, den, 1, near);
    set_float(prod, s.t2);
    set_float(a, sin(v));
    mpfr_mul(prod, prod, a, near);
    set_float(a, cos(v));
    mpfr_mul(prod, prod, a, near);
    mpfr_div(prod, prod, den, near);
    set_float(a, atan(to_float(prod)));
    set_float(b, s.t);
    mpfr_mul(a, b, a, near);
    return to_float(a);
}

} // namespace

State entry()
{
    State s{};
    s.t = 0x3EFFFCB9u;
    s.t1 = 0x3F001062u;
    s.t2 = 0x40000000u;
    return s;
}

State entry_with_factors(std::uint32_t t, std::uint32_t t1, std::uint32_t t2)
{
    State s = entry();
    s.t = t;
    s.t1 = t1;
    s.t2 = t2;
    return s;
}

// Modules act on the state left by those before them: module 3 starts from the e1 that module 2
// leaves, so the order of calls counts. A number without a case changes nothing.
void module(int n, State& s)
{
    switch (n) {
    case 1:
        s.x1 = one;
        s.x2 = s.x3 = s.x4 = minus_one;
        static_assert(n1 == 0, "module 1's body is not modelled");
        break;
    case 2:
        s.e1[1] = one;
        s.e1[2] = s.e1[3] = s.e1[4] = minus_one;
        for (int i = 1; i <= n2; ++i)
            four_updates(s, false);
        break;
    case 3:
        for (int i = 1; i <= n3; ++i)
            for (int pass = 0; pass < 6; ++pass)
                four_updates(s, true);
        break;
    case 4:
        s.j = 1;
        // Each pass flips j: 1 goes 2, 1, 0, and 0 goes 3, 0, 1. After the even count of 3450 it
        // is back at 1.
        for (int i = 1; i <= n4; ++i) {
            s.j = s.j == 1 ? 2 : 3;
            s.j = s.j > 2 ? 0 : 1;
            s.j = s.j < 1 ? 1 : 0;
        }
        break;
    case 6:
        s.j = 1;
        s.k = 2;
        s.l = 3;
        for (int i = 1; i <= n6; ++i) {
            // The three values reproduce themselves: j = 1 * 1 * 1 = 1, k = 6 - 4 = 2, l = 1 * 3 =
            // 3. The subscripts below therefore stay at 2 and 1, and both elements receive 6, once
            // as a sum and once as a product.
            s.j = std::int16_t(std::int16_t(s.j * (s.k - s.j)) * (s.l - s.k));
            s.k = std::int16_t(s.l * s.k - (s.l - s.j) * s.k);
            s.l = std::int16_t((s.l - s.k) * (s.k + s.j));
            s.e1[s.l - 1] = std::bit_cast<std::uint32_t>(float(s.j + s.k + s.l));
            s.e1[s.k - 1] = std::bit_cast<std::uint32_t>(float(std::int16_t(s.j * s.k * s.l)));
        }
        break;
    case 7:
        s.x = s.y = 0x3F000000u;
        for (int i = 1; i <= n7; ++i) {
            s.x = trig_line(s, s.x);
            // Uses the x just computed on the line above, not the one from the previous pass.
            s.y = trig_line(s, s.y);
        }
        break;
    case 8: {
        s.x = s.y = s.z = one;
        mpfr_ptr acc = reg(82), v = reg(83);
        for (int i = 1; i <= n8; ++i) {
            set_float(acc, s.x);
            set_float(v, s.y);
            mpfr_add(acc, acc, v, near);
            set_float(v, s.t);
            mpfr_mul(acc, acc, v, near);
            s.x = to_float(acc);
            set_float(acc, s.x);
            set_float(v, s.y);
            mpfr_add(acc, acc, v, near);
            set_float(v, s.t);
            mpfr_mul(acc, acc, v, near);
            s.y = to_float(acc);
            set_float(acc, s.x);
            set_float(v, s.y);
            mpfr_add(acc, acc, v, near);
            set_float(v, s.t2);
            mpfr_div(acc, acc, v, near);
            s.z = to_float(acc);
        }
        break;
    }
    case 9:
        s.j = 1;
        s.k = 2;
        s.l = 3;
        s.e1[1] = one;
        s.e1[2] = 0x40000000u;
        s.e1[3] = 0x40400000u;
        for (int i = 1; i <= n9; ++i) {
            // 1, 2, 3 becomes 2, 3, 2 and then 3, 2, 3, and the two alternate from there. The even
            // count of 6160 ends on 3, 2, 3.
            s.e1[s.j] = s.e1[s.k];
            s.e1[s.k] = s.e1[s.l];
            s.e1[s.l] = s.e1[s.j];
        }
        break;
    case 10:
        s.j = 2;
        s.k = 3;
        static_assert(n10 == 0, "module 10's body is not modelled");
        break;
    case 11: {
        s.x = 0x3F400000u;
        mpfr_ptr q = reg(84), v = reg(85);
        for (int i = 1; i <= n11; ++i) {
            // Each routine's result is rounded to float before the next takes it, and so is the
            // quotient passed to exp.
            set_float(q, log(s.x));
            set_float(v, s.t1);
            mpfr_div(q, q, v, near);
            s.x = sqrt(exp(to_float(q)));
        }
        break;
    }
    default: break;
    }
}

// Runs the whole pass with every slot recording and returns the distinct arguments of one routine.
// The modules reach log10's sum only through log, so log10 is given log's list. The order is that
// of the bit patterns, which puts negative floats after positive ones, not that of the reals.
std::vector<std::uint32_t> pass_arguments(Routine r)
{
    std::vector<std::uint32_t> lists[7];
    for (int i = 0; i < 7; ++i)
        recording[i] = &lists[i];
    State s = entry();
    for (int n : pass_modules)
        module(n, s);
    // The lists are locals, so no slot may still point at them once this returns.
    for (auto& p : recording)
        p = nullptr;
    std::vector<std::uint32_t> list = r == Routine::log10 ? lists[int(Routine::log)] : lists[int(r)];
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

} // namespace model
