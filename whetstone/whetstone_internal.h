// The inside of the Whetstone unit: its variables, procedures and math
// routines. Only the unit itself and its tests include this header.
#pragma once

#include <cstdint>
#include <limits>

// Each routine and procedure is a function of its own, reached by a real
// call: no inlining, and (GCC) no specialised clones that would hide a call.
#if defined(__clang__)
#define WSTONE_ROUTINE [[gnu::noinline]]
#else
#define WSTONE_ROUTINE [[gnu::noipa]]
#endif

namespace wstone {

// Floating-point values are worked out with a 64-bit significand and rounded
// to float only where they are stored into a float or passed to a routine.
// On x86-64 that extended format is long double (x87); plain float
// arithmetic would round every operation instead.
using ext = long double;
static_assert(std::numeric_limits<ext>::digits == 64,
              "Whetstone needs long double with a 64-bit significand (x87 extended precision)");

// The single-precision number nearest to pi/2. Never written.
extern volatile float pi_2;

double fabs(double x);
float sin(float x);
float cos(float x);
float atan(float x);
float sqrt(float x);
float exp(float x);
// The sum is handed back unrounded; log rounds only after its multiplication.
ext log10(float x);
float log(float x);

// The unit variables. Nothing reads the results of a run and every pass
// computes the same values, so an optimiser could prove the whole run dead:
// every variable of this unit, and every local of its routines, is volatile,
// which makes each read and store an observable access that the language
// forbids removing, merging or hoisting out of its loop.
extern volatile float x1, x2, x3, x4;
extern volatile float x, y, z;
extern volatile float t, t1, t2;
extern volatile float e1[5];
extern volatile std::int16_t j, k, l;
extern volatile std::int16_t n1, n2, n3, n4, n5, n6, n7, n8, n9, n10, n11;

void pa(volatile float* e);
void p0();
void p3(volatile float* x, volatile float* y, volatile float* z);

} // namespace wstone
