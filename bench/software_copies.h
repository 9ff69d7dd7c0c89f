// The Whetstone unit built once more in the software arithmetic, once with
// the product path this compiler gives it and once in 32-bit limbs, linked
// beside the build's own under the names of its arithmetic
// (port/arithmetic.h). bench/CMakeLists.txt builds the two copies.
#pragma once

#include <string>

namespace software {
void Whetstone();
std::string check_whetstone_state();
const char* arithmetic_name();
} // namespace software

namespace software_limbs {
void Whetstone();
std::string check_whetstone_state();
const char* arithmetic_name();
} // namespace software_limbs
