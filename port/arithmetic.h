// The arithmetic that this translation unit's floating-point code is built
// in, as the name of an inline namespace around all code that depends on it
// (port's types, the Whetstone unit, its run and its state check). Callers
// name nothing new, yet the unit built in two arithmetics links into one
// process, each under its own names: the harness times them side by side.
#pragma once

// The software type's 64 x 64 -> 128 products (port/wide.h), chosen by
// measurement (pelmora-soft-ratio, a Whetstone run against the hardware's):
// - x86-64: unsigned __int128, one multiply instruction; the 32-bit limbs
//   took 15% more time with GCC and Clang alike;
// - WebAssembly: the limbs, four 32 x 32 -> 64 products in line, since it
//   has no such product and each unsigned __int128 one is a call to the
//   compiler's runtime (__multi3); the limbs took 12-13% less time under
//   node, before and after the software type's fast paths;
// - the other 64-bit targets keep unsigned __int128, their instruction for
//   the high half (qemu's timings say nothing about their hardware);
// - 32-bit targets have no unsigned __int128, so the limbs.
// The build may force the choice with PELMORA_FORCE_WIDE_INT128=1 (the
// compiler's integers) or =0 (the limbs), so that both paths are tested and
// timed anywhere; PELMORA_WIDE_INT128 (1 or 0) is the choice made, and the
// one name the code reads.
#if defined(PELMORA_FORCE_WIDE_INT128)
#if PELMORA_FORCE_WIDE_INT128 && !defined(__SIZEOF_INT128__)
#error "PELMORA_FORCE_WIDE_INT128=1: this compiler has no unsigned __int128"
#endif
#define PELMORA_WIDE_INT128 (PELMORA_FORCE_WIDE_INT128 != 0)
#elif defined(__SIZEOF_INT128__) && !defined(__wasm__)
#define PELMORA_WIDE_INT128 1
#else
#define PELMORA_WIDE_INT128 0
#endif

// A 64 / 64-bit division: one instruction on 64-bit targets and in
// WebAssembly (i64.div_u), a call to the compiler's runtime (__udivdi3) on
// 32-bit ones. The software type divides by a float's 24-bit significand
// with two of them where this is 1, and by the reciprocal's products where
// it is 0 (port/soft_ext.h). 64-bit targets are those with unsigned
// __int128, which WebAssembly has too.
#if defined(__SIZEOF_INT128__)
#define PELMORA_WIDE_DIV64 1
#else
#define PELMORA_WIDE_DIV64 0
#endif

#if defined(PELMORA_EXTENDED_SOFTWARE)
#if !PELMORA_WIDE_INT128
#define PELMORA_ARITHMETIC software_limbs
#else
#define PELMORA_ARITHMETIC software
#endif
#elif defined(PELMORA_EXTENDED_DOUBLE)
#define PELMORA_ARITHMETIC hardware_double
#else
#define PELMORA_ARITHMETIC x87
#endif
