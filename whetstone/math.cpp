// The Whetstone unit's own math routines. Every constant is written with its
// exact bits (a hexadecimal literal) beside its decimal value. Each call
// assigns its coefficients afresh into volatile locals (the unit's reason for
// volatile is given with its variables); "stored" values are assignments to
// float, and every other step keeps ext's 64-bit significand.
#include <limits>

#include "whetstone/whetstone_internal.h"

namespace wstone::inline PELMORA_ARITHMETIC {

volatile float pi_2 = 0x1.921fb6p+0f; // 1.57079637

PELMORA_NOINLINE double fabs(double x)
{
    if (x > 0.0)
        return x;
    return -x;
}

// Sine: x in quarter turns, whole turns removed, folded into [-1, 1], then an
// odd polynomial of degree 9 within 5e-8 of sin(pi/2 * x_norm).
PELMORA_NOINLINE float sin(float x)
{
    volatile float c1, c3, c5, c7, c9;
    volatile float x_norm, x_int, x_2, y;

    c1 = 0x1.921fb6p+0f;   // 1.57079637
    c3 = -0x1.4abbc2p-1f;  // -0.645963728
    c5 = 0x1.4668bp-4f;    // 0.0796896815
    c7 = -0x1.324cc6p-8f;  // -0.00467376551
    c9 = 0x1.3daf74p-13f;  // 0.000151484186

    x_norm = ext{x} / pi_2;
    if (fabs(x_norm) > 4.0) {
        x_int = port::trunc_int16(ext{x_norm} / ext{4.0});
        x_norm = ext{x_norm} - ext{x_int} * ext{4.0};
    }
    if (x_norm > 2.0)
        x_norm = ext{2.0} - x_norm;
    else if (x_norm < -2.0)
        x_norm = ext{-2.0} - x_norm;
    if (x_norm > 1.0)
        x_norm = ext{2.0} - x_norm;
    else if (x_norm < -1.0)
        x_norm = ext{-2.0} - x_norm;
    x_2 = ext{x_norm} * x_norm;
    y = ((((ext{c9} * x_2 + c7) * x_2 + c5) * x_2 + c3) * x_2 + c1) * x_norm;
    return y;
}

PELMORA_NOINLINE float cos(float x)
{
    return sin(float(ext{x} + pi_2));
}

// Arc tangent: an odd polynomial of degree 15 within 5e-8 of arctan on
// [-1, 1]; beyond it, arctan x = +-pi/2 - arctan(1/x).
PELMORA_NOINLINE float atan(float x)
{
    volatile float c1, c3, c5, c7, c9, c11, c13, c15;
    volatile float a, a_2, y;

    c1 = 0x1.ffffeap-1f;   // 0.999999344
    c3 = -0x1.554c38p-2f;  // -0.333298564
    c5 = 0x1.98814cp-3f;   // 0.199465364
    c7 = -0x1.1cd8c6p-3f;  // -0.139085338
    c9 = 0x1.8aefbep-4f;   // 0.0964200422
    c11 = -0x1.ca0388p-5f; // -0.0559098870
    c13 = 0x1.662ca4p-6f;  // 0.0218612291
    c15 = -0x1.09afcep-8f; // -0.00405405788

    a = x;
    if (fabs(a) > 1.0)
        a = ext{1.0} / a;
    a_2 = ext{a} * a;
    y = (((((((ext{c15} * a_2 + c13) * a_2 + c11) * a_2 + c9) * a_2 + c7) * a_2 + c5) * a_2 + c3) * a_2 +
         c1) *
        a;
    // At |x| = 1 exactly a was not inverted, but the reflection still applies.
    if (fabs(x) >= 1.0) {
        if (x < 0.0)
            y = -(ext{pi_2} + y);
        else
            y = ext{pi_2} - y;
    }
    return y;
}

// Square root: x scaled by powers of 4 into [0.25, 1], a rational first
// approximation within 0.4 %, two Newton steps, then scaled back by 2s.
PELMORA_NOINLINE float sqrt(float x)
{
    volatile float a, b, c;
    volatile float x_norm, root_pwr, y;

    a = 0x1.18587ap+1f;  // 2.19020009
    b = -0x1.8456d6p+1f; // -3.03390002
    c = 0x1.8b8bacp+0f;  // 1.54509997
    x_norm = x;
    root_pwr = 1.0f;

    if (x <= 0.0)
        return 0.0f;
    if (x > 1.0) {
        // Infinity would never be scaled down.
        if (x > std::numeric_limits<float>::max())
            return x;
        while (x_norm > 1.0) {
            root_pwr = ext{root_pwr} * ext{2.0};
            x_norm = ext{x_norm} * ext{0.25};
        }
    } else {
        while (x_norm < 0.25) {
            root_pwr = ext{root_pwr} * ext{0.5};
            x_norm = ext{x_norm} * ext{4.0};
        }
    }
    y = ext{a} + ext{b} / (ext{c} + x_norm);
    y = (ext{x_norm} / y + y) * ext{0.5};
    y = (ext{x_norm} / y + y) * ext{0.5};
    y = ext{y} * root_pwr;
    return y;
}

// Exponential: 2 taken from |x| at a time while the power of e grows by e
// squared, until the rest lies in [-1, 1); there a polynomial of degree 7
// (relative error below 1e-6); the reciprocal for a negative x.
PELMORA_NOINLINE float exp(float x)
{
    volatile float c1, c2, c3, c4, c5, c6, c7, e;
    volatile float e_pwr, x1, y;

    c1 = 0x1.fffffcp-1f;  // 0.999999881
    c2 = 0x1.0000d4p-1f;  // 0.500006318
    c3 = 0x1.555606p-3f;  // 0.166667983
    c4 = 0x1.5512f2p-5f;  // 0.0416350104
    c5 = 0x1.10e954p-7f;  // 0.00832859613
    c6 = 0x1.794c1p-10f;  // 0.00143927429
    c7 = 0x1.ad497p-13f;  // 0.000204699929
    e_pwr = 1.0f;
    e = 0x1.5bf0a8p+1f;   // 2.71828175

    x1 = fabs(x);
    if (x1 > 88.0)
        return 0.0f;
    while (x1 >= 1.0) {
        e_pwr = ext{e_pwr} * e * e;
        x1 = ext{x1} - ext{2.0};
    }
    y = (((((((ext{c7} * x1 + c6) * x1 + c5) * x1 + c4) * x1 + c3) * x1 + c2) * x1 + c1) * x1 + ext{1.0});
    y = ext{y} * e_pwr;
    if (x < 0.0)
        y = ext{1.0} / y;
    return y;
}

// Base-10 logarithm: x scaled by powers of 10 into [1, 10) while x_log counts
// them (from 0.5, the logarithm of c_r10), plus an odd polynomial of degree 9
// in (x_norm - c_r10) / (x_norm + c_r10); within 1.5e-7 over [1, 10).
PELMORA_NOINLINE ext log10(float x)
{
    volatile float c1, c3, c5, c7, c9, c_r10;
    volatile float x_norm, x_log, frac, frac_2, y;

    c1 = 0x1.bcb80ep-1f;    // 0.868591726
    c3 = 0x1.284792p-2f;    // 0.289335519
    c5 = 0x1.6b90b2p-3f;    // 0.177522078
    c7 = 0x1.8290e8p-4f;    // 0.0943764746
    c9 = 0x1.87dc12p-3f;    // 0.191337720
    c_r10 = 0x1.94c584p+1f; // 3.16227770
    x_log = 0.5f;
    x_norm = x;

    if (x <= 0.0)
        return ext{0.0};
    if (x >= 10.0) {
        // Infinity would never be scaled down.
        if (x > std::numeric_limits<float>::max())
            return x;
        while (x_norm >= 10.0) {
            x_log = ext{x_log} + ext{1.0};
            x_norm = ext{x_norm} * 0x1.999999999999ap-4; // 0.1 as a double
        }
    } else {
        while (x_norm < 1.0) {
            x_log = ext{x_log} - ext{1.0};
            x_norm = ext{x_norm} * ext{10.0};
        }
    }
    frac = (ext{x_norm} - c_r10) / (ext{x_norm} + c_r10);
    frac_2 = ext{frac} * frac;
    y = ((((ext{c9} * frac_2 + c7) * frac_2 + c5) * frac_2 + c3) * frac_2 + c1) * frac;
    return ext{y} + x_log;
}

PELMORA_NOINLINE float log(float x)
{
    return float(log10(x) * 0x1.26bb1bbb58975p+1); // 2.302585093 as a double: ln 10
}

} // namespace wstone::inline PELMORA_ARITHMETIC
