#include "dhrystone/state_check.h"
#include "whetstone/state_check.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/differences.h"
#include "dhrystone/dhrystone.h"
#include "port/bit.h"
#include "whetstone/whetstone.h"
#include "whetstone/whetstone_internal.h"

namespace {

// "Arr_2_Glob[8][7]": appended piece by piece, which GCC 12's -Wrestrict
// does not misread on 32-bit targets as it does "text" + std::string.
std::string cell_name(const char* array, std::initializer_list<int> indices)
{
    std::string name = array;
    for (const int i : indices) {
        name += '[';
        name += std::to_string(i);
        name += ']';
    }
    return name;
}

// One unit in the last place away from the value.
void nudge(volatile float& f)
{
    f = port::bit_cast<float>(port::bit_cast<std::uint32_t>(float(f)) + 1);
}

// The report names `name` and nothing else: a check that read another item
// in its place, or this item in another's place, names the wrong one or two.
void expect_only(const std::string& report, const std::string& name)
{
    EXPECT_TRUE(report.rfind(name + " is ", 0) == 0 && report.find("; ") == std::string::npos)
        << "spoiling " << name << " gave: \"" << report << "\"";
}

// ---- Dhrystone ---------------------------------------------------------

struct Dhrystone_State {
    Rec_Pointer ptr_glob, next_ptr_glob;
    Rec_Type rec1, rec2;
    std::int16_t int_glob;
    Boolean bool_glob;
    Capital_Letter ch_1_glob, ch_2_glob;
};

Dhrystone_State save_dhrystone()
{
    Dhrystone_State s{Ptr_Glob, Next_Ptr_Glob, {}, {}, Int_Glob, Bool_Glob, Ch_1_Glob, Ch_2_Glob};
    std::memcpy(&s.rec1, &Rec1, sizeof Rec1);
    std::memcpy(&s.rec2, &Rec2, sizeof Rec2);
    return s;
}

void restore_dhrystone(const Dhrystone_State& s)
{
    Ptr_Glob = s.ptr_glob;
    Next_Ptr_Glob = s.next_ptr_glob;
    std::memcpy(&Rec1, &s.rec1, sizeof Rec1);
    std::memcpy(&Rec2, &s.rec2, sizeof Rec2);
    Int_Glob = s.int_glob;
    Bool_Glob = s.bool_glob;
    Ch_1_Glob = s.ch_1_glob;
    Ch_2_Glob = s.ch_2_glob;
}

// The module state as the program starts: all zero.
void clear_dhrystone()
{
    restore_dhrystone({});
    for (auto& cell : Arr_1_Glob)
        cell = 0;
    for (auto& row : Arr_2_Glob)
        for (auto& cell : row)
            cell = 0;
}

struct Spoil {
    std::string name;
    std::function<void()> apply;
};

std::vector<Spoil> dhrystone_items()
{
    std::vector<Spoil> items = {
        {"Int_Glob", [] { Int_Glob = 6; }},
        {"Bool_Glob", [] { Bool_Glob = 0; }},
        {"Ch_1_Glob", [] { Ch_1_Glob = 'B'; }},
        {"Ch_2_Glob", [] { Ch_2_Glob = 'C'; }},
        {"Ptr_Glob", [] { Ptr_Glob = &Rec2; }},
        {"Next_Ptr_Glob", [] { Next_Ptr_Glob = &Rec1; }},
        {"Rec1.Ptr_Comp", [] { Rec1.Ptr_Comp = &Rec1; }},
        {"Rec1.Discr", [] { Rec1.Discr = Ident_2; }},
        {"Rec1.Enum_Comp", [] { Rec1.variant.var_1.Enum_Comp = Ident_2; }},
        {"Rec1.Int_Comp", [] { Rec1.variant.var_1.Int_Comp = 18; }},
        {"Rec2.Ptr_Comp", [] { Rec2.Ptr_Comp = &Rec1; }},
        {"Rec2.Discr", [] { Rec2.Discr = Ident_2; }},
        {"Rec2.Enum_Comp", [] { Rec2.variant.var_1.Enum_Comp = Ident_3; }},
        {"Rec2.Int_Comp", [] { Rec2.variant.var_1.Int_Comp = 17; }},
    };
    // Every byte of both strings, the terminating NUL included.
    for (std::size_t b = 0; b < sizeof(Str_30); ++b) {
        items.push_back({"Rec1.Str_Comp", [b] { Rec1.variant.var_1.Str_Comp[b] ^= 1; }});
        items.push_back({"Rec2.Str_Comp", [b] { Rec2.variant.var_1.Str_Comp[b] ^= 1; }});
    }
    return items;
}

TEST(StateCheck, NamesEachWrongDhrystoneItemAlone_WholeRun)
{
    clear_dhrystone();
    drystone();
    ASSERT_EQ(check_dhrystone_state(), "");
    for (const Spoil& item : dhrystone_items()) {
        const Dhrystone_State before = save_dhrystone();
        item.apply();
        expect_only(check_dhrystone_state(), item.name);
        restore_dhrystone(before);
    }
    // Every cell of both arrays, those the run changes and those it must
    // leave at zero.
    for (int i = 0; i < 50; ++i) {
        const std::int16_t before = Arr_1_Glob[i];
        Arr_1_Glob[i] = before + 1;
        expect_only(check_dhrystone_state(), cell_name("Arr_1_Glob", {i}));
        Arr_1_Glob[i] = before;
    }
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c) {
            const std::int16_t before = Arr_2_Glob[r][c];
            Arr_2_Glob[r][c] = before - 1;
            expect_only(check_dhrystone_state(), cell_name("Arr_2_Glob", {r, c}));
            Arr_2_Glob[r][c] = before;
        }
    EXPECT_EQ(check_dhrystone_state(), "");
    // The count of passes decides Arr_2_Glob[8][7] alone.
    expect_only(check_dhrystone_state(dhrystone_passes - 1), "Arr_2_Glob[8][7]");
}

TEST(StateCheck, NamesTheFirstCellsOfASpoiltArrayAndCountsTheRest_WholeRun)
{
    clear_dhrystone();
    drystone();
    for (int c = 0; c < 50; ++c)
        Arr_2_Glob[40][c] = 1;
    Arr_1_Glob[0] = 2;
    EXPECT_EQ(check_dhrystone_state(),
              "Arr_1_Glob[0] is 2, expected 0; Arr_2_Glob[40][0] is 1, expected 0; Arr_2_Glob[40][1] is 1, expected 0; "
              "Arr_2_Glob[40][2] is 1, expected 0; Arr_2_Glob[40][3] is 1, expected 0; "
              "Arr_2_Glob[40][4] is 1, expected 0; and 45 more cells of Arr_2_Glob (50 in all)");
}

// At the edge of the rule: five differing cells of an array are all named
// and nothing is counted; a sixth is counted, not named; and each array
// counts its own cells, so five of one and one of the other are all named.
TEST(StateCheck, NamesFiveCellsOfAnArrayAndCountsFromTheSixth_WholeRun)
{
    static_assert(check::Differences::cells_named == 5);
    const std::string five = "Arr_1_Glob[10] is 1, expected 0; Arr_1_Glob[11] is 1, expected 0; "
                             "Arr_1_Glob[12] is 1, expected 0; Arr_1_Glob[13] is 1, expected 0; "
                             "Arr_1_Glob[14] is 1, expected 0";
    const struct {
        int arr_1_cells, arr_2_cells;
        std::string report;
    } cases[] = {
        {5, 0, five},
        {6, 0, five + "; and 1 more cells of Arr_1_Glob (6 in all)"},
        {5, 1, five + "; Arr_2_Glob[40][0] is 1, expected 0"},
    };
    for (const auto& c : cases) {
        clear_dhrystone();
        drystone();
        for (int i = 0; i < c.arr_1_cells; ++i)
            Arr_1_Glob[10 + i] = 1;
        for (int i = 0; i < c.arr_2_cells; ++i)
            Arr_2_Glob[40][i] = 1;
        EXPECT_EQ(check_dhrystone_state(), c.report) << c.arr_1_cells << " and " << c.arr_2_cells << " cells";
    }
}

// A string's bytes are shown as text where printable, any other escaped: the
// edges of the printable range, and the quote and backslash, which would
// make the text ambiguous.
TEST(StateCheck, ShowsAStringsPrintableBytesAndEscapesTheRest)
{
    const char bytes[] = {'\x1F', ' ', '~', '\x7F', '\x80', '\xFF', '"', '\\', 'A', '\0'};
    EXPECT_EQ(check::Differences::quoted(bytes, sizeof bytes), "\"\\x1F ~\\x7F\\x80\\xFF\\x22\\x5CA\\x00\"");
}

// ---- Whetstone ---------------------------------------------------------

TEST(StateCheck, NamesEachWrongWhetstoneItemAlone_WholeRun)
{
    namespace w = wstone;
    Whetstone();
    ASSERT_EQ(check_whetstone_state(), "");
    const struct {
        const char* name;
        volatile float* item;
    } floats[] = {{"pi_2", &w::pi_2}, {"t", &w::t},       {"t1", &w::t1},       {"t2", &w::t2},
                  {"x1", &w::x1},     {"x2", &w::x2},     {"x3", &w::x3},       {"x4", &w::x4},
                  {"e1[0]", &w::e1[0]}, {"e1[1]", &w::e1[1]}, {"e1[2]", &w::e1[2]}, {"e1[3]", &w::e1[3]},
                  {"e1[4]", &w::e1[4]}, {"y", &w::y},       {"z", &w::z},
                  {"x", &w::x}};
    for (const auto& f : floats) {
        const float before = *f.item;
        nudge(*f.item);
        expect_only(check_whetstone_state(), f.name);
        *f.item = before;
    }
    const struct {
        const char* name;
        volatile std::int16_t* item;
    } integers[] = {{"ntimes", &w::ntimes}, {"n1", &w::n1}, {"n2", &w::n2}, {"n3", &w::n3},   {"n4", &w::n4},
                    {"n5", &w::n5},         {"n6", &w::n6}, {"n7", &w::n7}, {"n8", &w::n8},   {"n9", &w::n9},
                    {"n10", &w::n10},       {"n11", &w::n11}, {"j", &w::j}, {"k", &w::k},     {"l", &w::l}};
    for (const auto& i : integers) {
        const std::int16_t before = *i.item;
        *i.item = before + 1;
        expect_only(check_whetstone_state(), i.name);
        *i.item = before;
    }
    EXPECT_EQ(check_whetstone_state(), "");
}

} // namespace
