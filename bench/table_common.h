// The rows that every harness program's table starts with.
#pragma once

#include "bench/arithmetic_name.h"
#include "bench/table.h"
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
inline Benchmark dhrystone(void (*call)())
{
    return {{"BM_Dhrystone", "Dhrystones/s", dhrystone_passes, arithmetic_name}, {call, check_dhrystone}, 200, 8,
            nullptr};
}

inline Benchmark whetstone()
{
    return {{"BM_Whetstone", "KWips", whetstone_work, arithmetic_name}, {Whetstone, check_whetstone_state}, 100, 1,
            nullptr};
}

} // namespace table
