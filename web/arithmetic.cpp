// For the page: the name of the arithmetic that this build's Whetstone
// evaluates its float expressions in, read from the instance that runs.
#include "port/port.h"

extern "C" const char* pelmora_arithmetic()
{
    return port::arithmetic;
}
