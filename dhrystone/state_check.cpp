#include "dhrystone/state_check.h"

#include <cstdint>
#include <string>

#include "check/differences.h"

namespace {

constexpr char some_string[] = "DHRYSTONE PROGRAM, SOME STRING";

} // namespace

std::string check_dhrystone_state(std::int32_t passes)
{
    check::Differences d;
    d.integer("Int_Glob", Int_Glob, 5);
    d.integer("Bool_Glob", Bool_Glob, 1);
    d.integer("Ch_1_Glob", Ch_1_Glob, 'A');
    d.integer("Ch_2_Glob", Ch_2_Glob, 'B');
    d.integer("Arr_1_Glob[8]", Arr_1_Glob[8], 7);
    d.integer("Arr_1_Glob[9]", Arr_1_Glob[9], 7);
    d.integer("Arr_1_Glob[38]", Arr_1_Glob[38], 8);
    d.integer("Arr_2_Glob[8][8]", Arr_2_Glob[8][8], 8);
    d.integer("Arr_2_Glob[8][9]", Arr_2_Glob[8][9], 8);
    d.integer("Arr_2_Glob[28][8]", Arr_2_Glob[28][8], 7);
    // 10 plus one for each pass, wrapped to 16 bits: -27670 after 300000.
    d.integer("Arr_2_Glob[8][7]", Arr_2_Glob[8][7], static_cast<std::int16_t>(10 + passes));

    d.pointer("Ptr_Glob", Ptr_Glob, &Rec1, "Rec1");
    d.pointer("Next_Ptr_Glob", Next_Ptr_Glob, &Rec2, "Rec2");
    d.pointer("Rec1.Ptr_Comp", Rec1.Ptr_Comp, &Rec2, "Rec2");
    d.integer("Rec1.Discr", Rec1.Discr, Ident_1);
    d.integer("Rec1.Enum_Comp", Rec1.variant.var_1.Enum_Comp, Ident_3);
    d.integer("Rec1.Int_Comp", Rec1.variant.var_1.Int_Comp, 17);
    d.string("Rec1.Str_Comp", Rec1.variant.var_1.Str_Comp, some_string);
    d.pointer("Rec2.Ptr_Comp", Rec2.Ptr_Comp, &Rec2, "Rec2");
    d.integer("Rec2.Discr", Rec2.Discr, Ident_1);
    d.integer("Rec2.Enum_Comp", Rec2.variant.var_1.Enum_Comp, Ident_2);
    d.integer("Rec2.Int_Comp", Rec2.variant.var_1.Int_Comp, 18);
    d.string("Rec2.Str_Comp", Rec2.variant.var_1.Str_Comp, some_string);
    return d.text;
}
