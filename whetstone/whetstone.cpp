// The Whetstone modules and run. Float expressions are widened to ext on their
// first operand so that every sum and product keeps a 64-bit significand;
// they round to float where they are stored or passed to a routine.
#include "whetstone/whetstone.h"

#include <cstdint>

#include "whetstone/whetstone_internal.h"

namespace wstone {

// Nothing reads what a run computes and every pass computes the same values,
// so an optimiser could prove the whole run dead. The unit's variables, the
// routines' coefficients and locals and the run's counters are volatile: the
// language makes each of their reads and stores an observable access, which
// no compiler may remove, merge or move out of its loop.
volatile float x1, x2, x3, x4;
volatile float x, y, z;
volatile float t, t1, t2;
volatile float e1[5];
volatile std::int16_t j, k, l;
volatile std::int16_t n1, n2, n3, n4, n5, n6, n7, n8, n9, n10, n11;
volatile std::int16_t ntimes = whetstone_passes;

PELMORA_NOINLINE void pa(volatile float* e)
{
    volatile std::int16_t j; // pa's own counter, not the unit's j

    j = 0;
    do {
        e[1] = (ext{e[1]} + e[2] + e[3] - e[4]) * t;
        e[2] = (ext{e[1]} + e[2] - e[3] + e[4]) * t;
        e[3] = (ext{e[1]} - e[2] + e[3] + e[4]) * t;
        e[4] = (-ext{e[1]} + e[2] + e[3] + e[4]) / t2;
        j = j + 1;
    } while (j < 6);
}

PELMORA_NOINLINE void p0()
{
    e1[j] = e1[k];
    e1[k] = e1[l];
    e1[l] = e1[j];
}

PELMORA_NOINLINE void p3(volatile float* x, volatile float* y, volatile float* z)
{
    *x = (ext{*x} + *y) * t;
    *y = (ext{*x} + *y) * t;
    *z = (ext{*x} + *y) / t2;
}

namespace {

// The run's entry and its modules, each part of Whetstone() as in one long
// function; `i` is the run's iteration counter.

PELMORA_INLINE void entry(volatile std::int16_t& I)
{
    I = 10;
    t = 0x1.fff972p-2f;  // 0.499974996
    t1 = 0x1.0020c4p-1f; // 0.500249982
    t2 = 2.0f;
    n1 = 0;
    n2 = 12 * I;
    n3 = 14 * I;
    n4 = 345 * I;
    n5 = 0;
    n6 = 210 * I;
    n7 = 32 * I;
    n8 = 899 * I;
    n9 = 616 * I;
    n10 = 0;
    n11 = 93 * I;
}

// Simple variables. Weight 0: the four stores and the loop's first test are
// its work.
PELMORA_INLINE void module_1(volatile std::int16_t& i)
{
    x1 = 1.0f;
    x2 = -1.0f;
    x3 = -1.0f;
    x4 = -1.0f;
    i = 1;
    while (i <= n1) {
        x1 = (ext{x1} + x2 + x3 - x4) * t;
        x2 = (ext{x1} + x2 - x3 + x4) * t;
        x3 = (ext{x1} - x2 + x3 + x4) * t;
        x4 = (-ext{x1} + x2 + x3 + x4) * t;
        i = i + 1;
    }
}

// Array elements.
PELMORA_INLINE void module_2(volatile std::int16_t& i)
{
    e1[1] = 1.0f;
    e1[2] = -1.0f;
    e1[3] = -1.0f;
    e1[4] = -1.0f;
    i = 1;
    while (i <= n2) {
        e1[1] = (ext{e1[1]} + e1[2] + e1[3] - e1[4]) * t;
        e1[2] = (ext{e1[1]} + e1[2] - e1[3] + e1[4]) * t;
        e1[3] = (ext{e1[1]} - e1[2] + e1[3] + e1[4]) * t;
        e1[4] = (-ext{e1[1]} + e1[2] + e1[3] + e1[4]) * t;
        i = i + 1;
    }
}

// Array as parameter, continuing from module 2's values.
PELMORA_INLINE void module_3(volatile std::int16_t& i)
{
    i = 1;
    while (i <= n3) {
        pa(e1);
        i = i + 1;
    }
}

// Conditional assignments.
PELMORA_INLINE void module_4(volatile std::int16_t& i)
{
    j = 1;
    i = 1;
    while (i <= n4) {
        if (j == 1)
            j = 2;
        else
            j = 3;
        if (j > 2)
            j = 0;
        else
            j = 1;
        if (j < 1)
            j = 1;
        else
            j = 0;
        i = i + 1;
    }
}

// Integer arithmetic and array stores.
PELMORA_INLINE void module_6(volatile std::int16_t& i)
{
    j = 1;
    k = 2;
    l = 3;
    i = 1;
    while (i <= n6) {
        j = j * (k - j) * (l - k);
        k = l * k - (l - j) * k;
        l = (l - k) * (k + j);
        e1[l - 1] = j + k + l;
        e1[k - 1] = j * k * l;
        i = i + 1;
    }
}

// Trigonometric functions, called in the order cos(x + y), cos(x - y), sin,
// cos, atan. The partial results wait at extended precision while the next
// routine runs: they are plain ext locals, not stored floats.
PELMORA_INLINE void module_7(volatile std::int16_t& i)
{
    x = 0.5f;
    y = 0.5f;
    i = 1;
    while (i <= n7) {
        ext denominator = cos(float(ext{x} + y));
        denominator = denominator + cos(float(ext{x} - y)) - ext{1.0};
        ext product = ext{t2} * sin(x);
        product = product * cos(x);
        x = ext{t} * atan(float(product / denominator));

        denominator = cos(float(ext{x} + y));
        denominator = denominator + cos(float(ext{x} - y)) - ext{1.0};
        product = ext{t2} * sin(y);
        product = product * cos(y);
        y = ext{t} * atan(float(product / denominator));
        i = i + 1;
    }
}

// Procedure calls through references.
PELMORA_INLINE void module_8(volatile std::int16_t& i)
{
    x = 1.0f;
    y = 1.0f;
    z = 1.0f;
    i = 1;
    while (i <= n8) {
        p3(&x, &y, &z);
        i = i + 1;
    }
}

// Array references through indices.
PELMORA_INLINE void module_9(volatile std::int16_t& i)
{
    j = 1;
    k = 2;
    l = 3;
    e1[1] = 1.0f;
    e1[2] = 2.0f;
    e1[3] = 3.0f;
    i = 1;
    while (i <= n9) {
        p0();
        i = i + 1;
    }
}

// Integer arithmetic. Weight 0: the two stores and the loop's first test are
// its work; its body would only count.
PELMORA_INLINE void module_10(volatile std::int16_t& i)
{
    j = 2;
    k = 3;
    i = 1;
    while (i <= n10)
        i = i + 1;
}

// Standard functions.
PELMORA_INLINE void module_11(volatile std::int16_t& i)
{
    x = 0.75f;
    i = 1;
    while (i <= n11) {
        x = sqrt(exp(float(ext{log(x)} / t1)));
        i = i + 1;
    }
}

} // namespace

void run_entry()
{
    volatile std::int16_t I;
    entry(I);
}

void run_module(int number)
{
    volatile std::int16_t i;
    switch (number) {
    case 1: module_1(i); break;
    case 2: module_2(i); break;
    case 3: module_3(i); break;
    case 4: module_4(i); break;
    case 6: module_6(i); break;
    case 7: module_7(i); break;
    case 8: module_8(i); break;
    case 9: module_9(i); break;
    case 10: module_10(i); break;
    case 11: module_11(i); break;
    default: break;
    }
}

} // namespace wstone

void Whetstone()
{
    using namespace wstone;

    volatile std::int16_t I;
    volatile std::int16_t cycle_no;
    volatile std::int16_t i;

    entry(I);
    cycle_no = 1;
    while (cycle_no <= ntimes) {
        module_1(i);
        module_2(i);
        module_3(i);
        module_4(i);
        module_6(i);
        module_7(i);
        module_8(i);
        module_9(i);
        module_10(i);
        module_11(i);
        cycle_no = cycle_no + 1;
    }
}
