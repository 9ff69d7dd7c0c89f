// The arithmetic that this translation unit's floating-point code is built
// in, as the name of an inline namespace around all code that depends on it
// (port's types, the Whetstone unit, its run and its state check). Callers
// name nothing new, yet the unit built in two arithmetics links into one
// process, each under its own names: the harness times them side by side.
#pragma once

#if defined(PELMORA_EXTENDED_SOFTWARE)
#if defined(PELMORA_PORTABLE_WIDE) || !defined(__SIZEOF_INT128__)
#define PELMORA_ARITHMETIC software_limbs
#else
#define PELMORA_ARITHMETIC software
#endif
#elif defined(PELMORA_EXTENDED_DOUBLE)
#define PELMORA_ARITHMETIC hardware_double
#else
#define PELMORA_ARITHMETIC x87
#endif
