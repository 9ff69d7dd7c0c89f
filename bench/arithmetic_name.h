// The arithmetic that a unit's floating-point code runs in, named by a
// function compiled into that unit's own build: a copy of Whetstone built in
// another arithmetic names its own under its own inline namespace.
#pragma once

#include "port/arithmetic.h"

inline namespace PELMORA_ARITHMETIC {
const char* arithmetic_name();
} // namespace PELMORA_ARITHMETIC
