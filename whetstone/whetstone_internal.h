// The inside of the Whetstone unit: its variables, procedures, math routines
// and, for the tests, its modules one at a time. The unit itself, its tests
// and the harness's state check include this header.
#pragma once

#include <cstdint>

#include "port/port.h"

namespace wstone {

using port::ext;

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

extern volatile float x1, x2, x3, x4;
extern volatile float x, y, z;
extern volatile float t, t1, t2;
extern volatile float e1[5];
extern volatile std::int16_t j, k, l;
extern volatile std::int16_t n1, n2, n3, n4, n5, n6, n7, n8, n9, n10, n11;
// The number of passes: whetstone_passes.
extern volatile std::int16_t ntimes;

void pa(volatile float* e);
void p0();
void p3(volatile float* x, volatile float* y, volatile float* z);

// For the tests: the run's entry (I, t, t1, t2 and the weights), and module
// `number` (1 to 4, 6 to 11) of a pass, the same code that Whetstone() runs.
void run_entry();
void run_module(int number);

} // namespace wstone
