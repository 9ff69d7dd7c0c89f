// For the tests: one pass of the Dhrystone run on locals of the caller's,
// the same code that drystone() runs in each of its passes.
#pragma once

#include <cstdint>

#include "dhrystone/dhrystone.h"

// The run's locals that a pass reads and writes.
struct Pass_Locals {
    volatile std::int32_t Run_Index;
    volatile std::int16_t Int_1_Loc;
    volatile std::int16_t Int_2_Loc;
    volatile std::int16_t Int_3_Loc;
    volatile Capital_Letter Ch_Index;
    volatile Enumeration Enum_Loc;
    Str_30 Str_1_Loc;
    Str_30 Str_2_Loc;
};

void Run_Pass(Pass_Locals& L);
