// The rows that every harness program's table starts with, and the page's
// module's table too.
#pragma once

#include "bench/arithmetic_name.h"
#include "bench/method.h"
#include "dhrystone/dhrystone.h"
#include "dhrystone/state_check.h"
#include "whetstone/state_check.h"
#include "whetstone/whetstone.h"

namespace table {

inline constexpr double whetstone_work = double{whetstone_passes} * whetstone_kwi_per_pass;

inline std::string check_dhrystone()
{
    return check_dhrystone_state();
}

// A Dhrystone run takes some 8 ms on this project's machine, so N copies
// make 8 runs a call; a Whetstone run some 120 ms, one.
inline method::Benchmark dhrystone(void (*call)())
{
    return {"BM_Dhrystone", "Dhrystones/s", dhrystone_passes, 200, 8, nullptr, call, check_dhrystone, arithmetic_name};
}

inline method::Benchmark whetstone()
{
    return {"BM_Whetstone", "KWips", whetstone_work, 100, 1, nullptr, Whetstone, check_whetstone_state, arithmetic_name};
}

} // namespace table
