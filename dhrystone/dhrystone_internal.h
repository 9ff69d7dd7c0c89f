// The Dhrystone run's locals, and for the tests the run's set-up and one pass
// on locals of the caller's: the same code that drystone() runs.
#pragma once

#include <cstdint>

#include "dhrystone/dhrystone.h"

// The locals of drystone() that its passes read and write. They are volatile
// as the module state is; the two strings are plain arrays, since strcpy and
// strcmp are real library calls (the unit is built without builtins), opaque
// to the optimiser.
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

void Run_Set_Up(Pass_Locals& L);
void Run_Pass(Pass_Locals& L);
