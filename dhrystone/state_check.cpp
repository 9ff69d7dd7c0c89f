#include "dhrystone/state_check.h"

#include <cstdint>
#include <string>

#include "check/differences.h"

namespace {

// With its NUL, the literal fills Str_Comp exactly.
constexpr char some_string[] = "DHRYSTONE PROGRAM, SOME STRING";
static_assert(sizeof some_string == sizeof(Str_30));

struct Cell {
    int row;
    int column;
    std::int16_t value;
};

// The cells that a run changes (Proc_8 with 3 and 7, the set-up's [8][7]);
// every other cell of the two arrays keeps the zero of program start.
constexpr Cell arr_1_changed[] = {{0, 8, 7}, {0, 9, 7}, {0, 38, 8}};
constexpr Cell arr_2_changed[] = {{8, 8, 8}, {8, 9, 8}, {28, 8, 7}};

} // namespace

std::string check_dhrystone_state(std::int32_t passes)
{
    check::Differences d;
    d.integer("Int_Glob", Int_Glob, 5);
    d.integer("Bool_Glob", Bool_Glob, 1);
    d.integer("Ch_1_Glob", Ch_1_Glob, 'A');
    d.integer("Ch_2_Glob", Ch_2_Glob, 'B');

    std::int16_t arr_1[50] = {};
    for (const Cell& c : arr_1_changed)
        arr_1[c.column] = c.value;
    for (int i = 0; i < 50; ++i)
        d.cell("Arr_1_Glob", -1, i, Arr_1_Glob[i], arr_1[i]);

    std::int16_t arr_2[50][50] = {};
    for (const Cell& c : arr_2_changed)
        arr_2[c.row][c.column] = c.value;
    // 10 plus one for each pass, wrapped to 16 bits: -27670 after 300000.
    arr_2[8][7] = static_cast<std::int16_t>(10 + passes);
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c)
            d.cell("Arr_2_Glob", r, c, Arr_2_Glob[r][c], arr_2[r][c]);

    d.pointer("Ptr_Glob", Ptr_Glob, &Rec1, "Rec1");
    d.pointer("Next_Ptr_Glob", Next_Ptr_Glob, &Rec2, "Rec2");
    d.pointer("Rec1.Ptr_Comp", Rec1.Ptr_Comp, &Rec2, "Rec2");
    d.integer("Rec1.Discr", Rec1.Discr, Ident_1);
    d.integer("Rec1.Enum_Comp", Rec1.variant.var_1.Enum_Comp, Ident_3);
    d.integer("Rec1.Int_Comp", Rec1.variant.var_1.Int_Comp, 17);
    d.characters("Rec1.Str_Comp", Rec1.variant.var_1.Str_Comp, some_string, sizeof(Str_30));
    d.pointer("Rec2.Ptr_Comp", Rec2.Ptr_Comp, &Rec2, "Rec2");
    d.integer("Rec2.Discr", Rec2.Discr, Ident_1);
    d.integer("Rec2.Enum_Comp", Rec2.variant.var_1.Enum_Comp, Ident_2);
    d.integer("Rec2.Int_Comp", Rec2.variant.var_1.Int_Comp, 18);
    d.characters("Rec2.Str_Comp", Rec2.variant.var_1.Str_Comp, some_string, sizeof(Str_30));
    return d.report();
}
