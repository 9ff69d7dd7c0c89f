/*
 * Checks that the state checkers report a wrong value by name. Each test hands a run function, its
 * checker and a table of breakages to one shared helper, which works on the benchmarks' global
 * variables. The state must pass untouched first; then one item at a time is spoiled and looked
 * for in the report.
 */
#include "dhrystone/state_check.h"
#include "whetstone/state_check.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "dhrystone/dhrystone.h"
#include "whetstone/whetstone.h"
#include "whetstone/whetstone_internal.h"

namespace {

// One unit in the last place away from the value.
void nudge(volatile float& f)
{
    // Adding 1 to the pattern steps away from zero for either sign: 0x3F800000 (1.0) becomes
    // 0x3F800001.
    f = std::bit_cast<float>(std::bit_cast<std::uint32_t>(float(f)) + 1);
}

struct Breakage {
    const char* name;
    std::function<void()> apply;
};

void expect_each_breakage_named(const std::function<void()>& run, const std::function<std::string()>& check,
                                std::initializer_list<Breakage> breakages)
{
    run();
    EXPECT_EQ(check(), "");
    for (const auto& b : breakages) {
        // A fresh run undoes the previous breakage, so an earlier fault can't show up in this
        // report. The last breakage stays in the globals.
        run();
        b.apply();
        const std::string report = check();
        // The " is " suffix keeps a short name such as "j" from matching a stray letter elsewhere
        // in the report.
        EXPECT_NE(report.find(std::string(b.name) + " is "), std::string::npos)
            << "breaking " << b.name << " gave: \"" << report << "\"";
    }
}

TEST(StateCheck, NamesEachWrongDhrystoneValue)
{
    expect_each_breakage_named(drystone, [] { return check_dhrystone_state(); },
                               {
                                   {"Arr_2_Glob[8][7]", [] { Arr_2_Glob[8][7] = -27669; }},
                                   {"Int_Glob", [] { Int_Glob = 10; }},
                                   {"Arr_1_Glob[38]", [] { Arr_1_Glob[38] = 0; }},
                                   {"Rec1.Int_Comp", [] { Rec1.variant.var_1.Int_Comp = 18; }},
                                   {"Rec2.Ptr_Comp", [] { Rec2.Ptr_Comp = &Rec1; }},
                                   {"Rec2.Str_Comp", [] { Rec2.variant.var_1.Str_Comp[29] = '3'; }},
                               });
}

TEST(StateCheck, NamesEachWrongWhetstoneValue)
{
    namespace w = wstone;
    // A one-unit nudge would slip past a comparison with a tolerance.
    expect_each_breakage_named(Whetstone, check_whetstone_state,
                               {
                                   {"e1[4]", [] { nudge(w::e1[4]); }},
                                   {"y", [] { nudge(w::y); }},
                                   {"z", [] { nudge(w::z); }},
                                   {"x4", [] { w::x4 = 1.0f; }},
                                   {"n4", [] { w::n4 = 3449; }},
                                   {"j", [] { w::j = 1; }},
                               });
}

} // namespace
