/*
 * Compares the globals a finished run leaves in place with fixed expected values and returns the
 * mismatches as text. check_dhrystone_state covers the scalars, both arrays, the two pointers and
 * both records, while check_record covers one record; both compare records through add_record.
 * Nothing stops at the first mismatch, so one report gathers them all. The globals are read
 * directly, so call it before anything else changes them.
 */
#include "dhrystone/state_check.h"

#include <cstdint>
#include <string>

#include "check/differences.h"

namespace {

// With its NUL, the literal fills Str_Comp exactly.
constexpr char some_string[] = "DHRYSTONE PROGRAM, SOME STRING";
// 30 characters plus the NUL make 31, the length add_record passes for both strings.
static_assert(sizeof some_string == sizeof(Str_30));

struct Cell {
    int row;
    int column;
    std::int16_t value;
};

// The cells that a run changes (Proc_8 with 3 and 7, the set-up's [8][7]);
// every other cell of the two arrays keeps the zero of program start.
constexpr Cell arr_1_changed[] = {{0, 8, 7}, {0, 9, 7}, {0, 38, 8}};
// [8][7] is absent because its value depends on the number of passes.
constexpr Cell arr_2_changed[] = {{8, 8, 8}, {8, 9, 8}, {28, 8, 7}};

// Reads the union through var_1 whatever Discr holds; a wrong Discr is itself reported.
void add_record(check::Differences& d, const std::string& name, const Rec_Type& record, const Record_Values& v)
{
    d.pointer(name + ".Ptr_Comp", record.Ptr_Comp, v.ptr_comp, v.ptr_comp_name);
    d.integer(name + ".Discr", record.Discr, v.discr);
    d.integer(name + ".Enum_Comp", record.variant.var_1.Enum_Comp, v.enum_comp);
    d.integer(name + ".Int_Comp", record.variant.var_1.Int_Comp, v.int_comp);
    d.characters(name + ".Str_Comp", record.variant.var_1.Str_Comp, v.str_comp, sizeof(Str_30));
}

} // namespace

// Both records are expected to point at Rec2, so Rec2 points at itself.
const Record_Values rec1_after_a_pass = {&Rec2, "Rec2", Ident_1, Ident_3, 17, some_string};
const Record_Values rec2_after_a_pass = {&Rec2, "Rec2", Ident_1, Ident_2, 18, some_string};

std::string check_record(const std::string& name, const Rec_Type& record, const Record_Values& expected)
{
    check::Differences d;
    add_record(d, name, record, expected);
    return d.report();
}

// Only Arr_2_Glob[8][7] depends on passes; every other expectation is the same for any count.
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
    // The pass-dependent cell is filled in after this loop: 10 + 300000 = 300010, less 5 * 65536,
    // gives -27670.
    for (const Cell& c : arr_2_changed)
        arr_2[c.row][c.column] = c.value;
    // 10 plus one for each pass, wrapped to 16 bits: -27670 after 300000.
    arr_2[8][7] = static_cast<std::int16_t>(10 + passes);
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c)
            d.cell("Arr_2_Glob", r, c, Arr_2_Glob[r][c], arr_2[r][c]);

    d.pointer("Ptr_Glob", Ptr_Glob, &Rec1, "Rec1");
    d.pointer("Next_Ptr_Glob", Next_Ptr_Glob, &Rec2, "Rec2");
    add_record(d, "Rec1", Rec1, rec1_after_a_pass);
    add_record(d, "Rec2", Rec2, rec2_after_a_pass);
    return d.report();
}
