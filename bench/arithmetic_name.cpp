#include "bench/arithmetic_name.h"

#include "port/port.h"
#if defined(PELMORA_EXTENDED_SOFTWARE)
#include <string>

#include "port/wide.h"
#endif

inline namespace PELMORA_ARITHMETIC {

const char* arithmetic_name()
{
#if defined(PELMORA_EXTENDED_SOFTWARE)
    // The software type's products: the compiler's 128-bit integers where
    // this build has them, or 32-bit limbs.
    static const std::string name = std::string(port::arithmetic) + ", wide integers in " + port::wide::product_path;
    return name.c_str();
#else
    return port::arithmetic;
#endif
}

} // namespace PELMORA_ARITHMETIC
