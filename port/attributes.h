// The two attributes that decide what is a call of its own and what is part
// of its caller, for the benchmark units and the software arithmetic alike.
#pragma once

// A function of its own, reached by a real call: no inlining, and (GCC) no
// specialised clones that would hide a call.
#if defined(__clang__)
#define PELMORA_NOINLINE [[gnu::noinline]]
#else
#define PELMORA_NOINLINE [[gnu::noipa]]
#endif

// Part of its caller, as the statements it holds are in the original, and
// as the software arithmetic must be so that it adds no calls of its own.
// (The coverage build defines it as plain inline, so that each function keeps
// one set of branch counts instead of one for every place it is inlined.)
#if !defined(PELMORA_INLINE)
#define PELMORA_INLINE [[gnu::always_inline]] inline
#endif
