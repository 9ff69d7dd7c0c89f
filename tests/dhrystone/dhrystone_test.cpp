#include "dhrystone/dhrystone.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "dhrystone/state_check.h"
#include "dhrystone/dhrystone_internal.h"

namespace {

constexpr char some_string[] = "DHRYSTONE PROGRAM, SOME STRING";
constexpr char first_string[] = "DHRYSTONE PROGRAM, 1'ST STRING";
constexpr char second_string[] = "DHRYSTONE PROGRAM, 2'ND STRING";

// A record besides Rec1 and Rec2, for Proc_1 to reach.
Rec_Type third;

// Every test starts from the state the program starts with: all zero.
class Dhrystone : public ::testing::Test {
protected:
    void SetUp() override
    {
        Ptr_Glob = nullptr;
        Next_Ptr_Glob = nullptr;
        std::memset(&Rec1, 0, sizeof Rec1);
        std::memset(&Rec2, 0, sizeof Rec2);
        Int_Glob = 0;
        Bool_Glob = 0;
        Ch_1_Glob = 0;
        Ch_2_Glob = 0;
        for (auto& cell : Arr_1_Glob)
            cell = 0;
        for (auto& row : Arr_2_Glob)
            for (auto& cell : row)
                cell = 0;
    }

    // Rec1 as the run sets it up, with Ptr_Glob at it and Int_Glob 5.
    static void set_up_records()
    {
        Ptr_Glob = &Rec1;
        Next_Ptr_Glob = &Rec2;
        Rec1.Ptr_Comp = &Rec2;
        Rec1.Discr = Ident_1;
        Rec1.variant.var_1.Enum_Comp = Ident_3;
        Rec1.variant.var_1.Int_Comp = 40;
        std::strcpy(Rec1.variant.var_1.Str_Comp, some_string);
        Int_Glob = 5;
    }
};

TEST_F(Dhrystone, Func3IsTrueOnlyForIdent3)
{
    const std::pair<Enumeration, Boolean> cases[] = {
        {Ident_1, 0}, {Ident_2, 0}, {Ident_3, 1}, {Ident_4, 0}, {Ident_5, 0}};
    for (auto [value, expected] : cases)
        EXPECT_EQ(Func_3(value), expected) << "Enum_Par_Val " << value;
}

TEST_F(Dhrystone, Proc6LeavesTheValueOfItsTable)
{
    struct Case {
        Enumeration value;
        std::int16_t int_glob;
        Enumeration expected;
    };
    const Case cases[] = {
        {Ident_1, 0, Ident_1},   {Ident_2, 101, Ident_1}, {Ident_2, 100, Ident_4},
        {Ident_3, 0, Ident_2},   {Ident_4, 0, Ident_4},   {Ident_5, 0, Ident_3},
        {static_cast<Enumeration>(7), 0, Ident_4},
        // Int_Glob compares as a signed 16-bit value.
        {Ident_2, -1, Ident_4},  {Ident_2, -32768, Ident_4}, {Ident_2, 32767, Ident_1},
    };
    for (const auto& c : cases) {
        Int_Glob = c.int_glob;
        volatile Enumeration result = Ident_5;
        Proc_6(c.value, &result);
        EXPECT_EQ(result, c.expected) << "Enum_Val_Par " << c.value << ", Int_Glob " << c.int_glob;
    }
}

TEST_F(Dhrystone, Proc7StoresTheSumPlusTwo)
{
    const std::int16_t cases[][3] = {{2, 3, 7}, {10, 5, 17}, {6, 10, 18}, {32766, 0, -32768}};
    for (const auto& c : cases) {
        volatile std::int16_t result = 0;
        Proc_7(c[0], c[1], &result);
        EXPECT_EQ(result, c[2]) << c[0] << " and " << c[1];
    }
}

TEST_F(Dhrystone, Proc2AddsNineLessIntGlob)
{
    Int_Glob = 5;
    Ch_1_Glob = 'A';
    volatile std::int16_t value = 1;
    Proc_2(&value);
    EXPECT_EQ(value, 5);
}

TEST_F(Dhrystone, Proc4OrsTheTestOfCh1GlobIntoBoolGlob)
{
    struct Case {
        Capital_Letter ch_1;
        Boolean before, after;
    };
    const Case cases[] = {{'A', 0, 1}, {'A', 1, 1}, {'C', 1, 1}, {'C', 0, 0}};
    for (const auto& c : cases) {
        Ch_1_Glob = c.ch_1;
        Bool_Glob = c.before;
        Ch_2_Glob = 0;
        Proc_4();
        EXPECT_EQ(Bool_Glob, c.after) << "Ch_1_Glob " << char(c.ch_1) << ", Bool_Glob " << c.before;
        EXPECT_EQ(Ch_2_Glob, 'B');
    }
}

TEST_F(Dhrystone, Proc5ResetsCh1GlobAndBoolGlob)
{
    Ch_1_Glob = 'Z';
    Bool_Glob = 1;
    Proc_5();
    EXPECT_EQ(Ch_1_Glob, 'A');
    EXPECT_EQ(Bool_Glob, 0);
}

TEST_F(Dhrystone, Proc8ChangesExactlyItsCells)
{
    Arr_2_Glob[8][7] = 10;
    Proc_8(Arr_1_Glob, Arr_2_Glob, 3, 7);

    const std::map<int, std::int16_t> arr_1 = {{8, 7}, {9, 7}, {38, 8}};
    const std::map<std::pair<int, int>, std::int16_t> arr_2 = {
        {{8, 7}, 11}, {{8, 8}, 8}, {{8, 9}, 8}, {{28, 8}, 7}};
    for (int i = 0; i < 50; ++i) {
        const auto it = arr_1.find(i);
        EXPECT_EQ(Arr_1_Glob[i], it == arr_1.end() ? 0 : it->second) << "Arr_1_Glob[" << i << "]";
    }
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c) {
            const auto it = arr_2.find({r, c});
            EXPECT_EQ(Arr_2_Glob[r][c], it == arr_2.end() ? 0 : it->second)
                << "Arr_2_Glob[" << r << "][" << c << "]";
        }
    EXPECT_EQ(Int_Glob, 5);
}

TEST_F(Dhrystone, Func1ComparesItsCharactersAndKeepsAMatch)
{
    Ch_1_Glob = 'X';
    EXPECT_EQ(Func_1('A', 'C'), Ident_1);
    EXPECT_EQ(Ch_1_Glob, 'X');
    EXPECT_EQ(Func_1('C', 'C'), Ident_2);
    EXPECT_EQ(Ch_1_Glob, 'C');
}

TEST_F(Dhrystone, Func2IsTrueWhenTheFirstStringComparesGreater)
{
    Int_Glob = 99;
    EXPECT_EQ(Func_2(first_string, second_string), 0);
    EXPECT_EQ(Int_Glob, 99);
    EXPECT_EQ(Func_2(second_string, first_string), 1);
    EXPECT_EQ(Int_Glob, 10);
}

TEST_F(Dhrystone, Proc1CopiesTheRecordAndUpdatesBoth)
{
    set_up_records();
    Proc_1(Ptr_Glob);
    // As Proc_1 leaves them from the run's set-up, and so as every pass does.
    EXPECT_EQ(check_record("Rec1", Rec1, rec1_after_a_pass), "");
    EXPECT_EQ(check_record("Rec2", Rec2, rec2_after_a_pass), "");
}

TEST_F(Dhrystone, Proc1CopiesBackWhenTheVariantIsNotIdent1)
{
    set_up_records();
    Rec1.Discr = Ident_2;
    Proc_1(Ptr_Glob);

    // Both records end equal, byte for byte: the whole record was copied.
    EXPECT_EQ(std::memcmp(&Rec1, &Rec2, sizeof Rec1), 0);
    EXPECT_EQ(check_record("Rec1", Rec1, {&Rec2, "Rec2", Ident_2, Ident_3, 5, some_string}), "");
}

TEST_F(Dhrystone, RunLeavesThePerPassStateAndCountsThePasses_WholeRun)
{
    // Twice: the set-up makes a second run start from the same values.
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        drystone();
        EXPECT_EQ(check_dhrystone_state(), "");
    }
}

// The run's locals after one pass, and after another: every pass leaves the
// same values, whatever the locals held before.
TEST_F(Dhrystone, EachPassLeavesItsLocalsAndTheModuleState)
{
    Pass_Locals L;
    Run_Set_Up(L);
    std::strcpy(L.Str_2_Loc, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
    L.Int_1_Loc = -1;
    L.Int_2_Loc = -1;
    L.Int_3_Loc = -1;
    L.Ch_Index = 0;
    L.Enum_Loc = Ident_5;
    for (std::int32_t pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        L.Run_Index = pass;
        Run_Pass(L);
        EXPECT_EQ(L.Int_1_Loc, 5);
        EXPECT_EQ(L.Int_2_Loc, 13);
        EXPECT_EQ(L.Int_3_Loc, 7);
        // The character loop ran for 'A' and 'B' and ended past Ch_2_Glob.
        EXPECT_EQ(L.Ch_Index, 'C');
        EXPECT_EQ(L.Enum_Loc, Ident_2);
        EXPECT_STREQ(L.Str_1_Loc, first_string);
        EXPECT_STREQ(L.Str_2_Loc, second_string);
        EXPECT_EQ(check_dhrystone_state(pass), "");
    }
}

// Proc_1 on a record other than the one at Ptr_Glob, leading to a third: each
// of the three pointers it follows reaches a record of its own.
TEST_F(Dhrystone, Proc1FollowsItsParameterNotPtrGlob)
{
    set_up_records();
    std::memset(&third, 0, sizeof third);
    Rec2.Ptr_Comp = &third;
    Rec2.Discr = Ident_1;
    Rec2.variant.var_1.Enum_Comp = Ident_1;
    Rec2.variant.var_1.Int_Comp = 7;
    std::strcpy(Rec2.variant.var_1.Str_Comp, second_string);

    Proc_1(&Rec2);

    // Proc_3 added 12 to Int_Glob in the record at Ptr_Glob, nothing else.
    EXPECT_EQ(check_record("Rec1", Rec1, {&Rec2, "Rec2", Ident_1, Ident_3, 17, some_string}), "");
    // The parameter's record: Int_Comp 5, the rest as it was.
    EXPECT_EQ(check_record("Rec2", Rec2, {&third, "third", Ident_1, Ident_1, 5, second_string}), "");
    // The record it leads to: a copy of Rec1, then Proc_6 on the parameter's
    // Enum_Comp (Ident_1, not Rec1's Ident_3), Rec1's Ptr_Comp and 6 + 12.
    EXPECT_EQ(check_record("third", third, {&Rec2, "Rec2", Ident_1, Ident_1, 18, some_string}), "");
}

TEST_F(Dhrystone, Proc1CopiesTheNextRecordBackIntoItsParameter)
{
    set_up_records();
    Rec1.Discr = Ident_2;
    std::memset(&third, 0, sizeof third);
    Rec2.Ptr_Comp = &third;
    std::strcpy(Rec2.variant.var_1.Str_Comp, second_string);

    Proc_1(&Rec2);

    // The third record holds Rec1's copy with Int_Comp 5 and Proc_3's
    // Ptr_Comp; the parameter's record became the same, byte for byte.
    EXPECT_EQ(check_record("third", third, {&Rec2, "Rec2", Ident_2, Ident_3, 5, some_string}), "");
    EXPECT_EQ(std::memcmp(&Rec2, &third, sizeof third), 0);
    EXPECT_EQ(Rec1.variant.var_1.Int_Comp, 17);
}

TEST_F(Dhrystone, Func2OnStringsTheRunNeverPasses)
{
    struct Case {
        const char* s1;
        const char* s2;
        Boolean result;
        std::int16_t int_glob; // 99: left alone
    };
    const Case cases[] = {
        // Equal strings do not compare greater.
        {first_string, first_string, 0, 99},
        {second_string, second_string, 0, 99},
        // Bytes compare as unsigned: 0xC9 is above 'E'.
        {"ABCD\xC9", "ABCDE", 1, 10},
        {"ABCDE", "ABCD\xC9", 0, 99},
        // Shorter: a prefix compares less.
        {"DHRYSTONE", "DHRYSTONE PROGRAM", 0, 99},
        {"DHRYSTONE PROGRAM", "DHRYSTONE", 1, 10},
        // Func_1 compares S1[2] with S2[3], which differ, and no other pair:
        // each string below has another pair of those four characters equal,
        // and comparing that pair would find a match, after which the loop
        // repeats the same call for ever (the test's time limit ends it).
        // S1[2] = S1[3] = S2[2].
        {"DHRRSTONE", "DHRYSTONE", 0, 99},
        {"DHZZSTONE", "DHZYSTONE", 1, 10},
        // S2[2] = S2[3] = S1[3].
        {"DHXYSTONE", "DHYYSTONE", 0, 99},
        // S1[3] = S2[2]; and the shortest strings allowed, three and four
        // characters.
        {"DHZY", "DHYX", 1, 10},
        {"DHA", "DHAB", 0, 99},
    };
    for (const auto& c : cases) {
        Int_Glob = 99;
        EXPECT_EQ(Func_2(c.s1, c.s2), c.result) << c.s1 << " / " << c.s2;
        EXPECT_EQ(Int_Glob, c.int_glob) << c.s1 << " / " << c.s2;
    }
}

// At both ends of its range the indices reach the arrays' first and last
// rows and cells.
TEST_F(Dhrystone, Proc8AtTheEndsOfItsRange)
{
    struct Case {
        std::int16_t int_1, int_2;
    };
    for (const Case c : {Case{-4, 123}, Case{14, -5}}) {
        SetUp();
        const int loc = c.int_1 + 5;
        Proc_8(Arr_1_Glob, Arr_2_Glob, c.int_1, c.int_2);
        EXPECT_EQ(Arr_1_Glob[loc], c.int_2);
        EXPECT_EQ(Arr_1_Glob[loc + 1], c.int_2);
        EXPECT_EQ(Arr_1_Glob[loc + 30], loc);
        EXPECT_EQ(Arr_2_Glob[loc][loc], loc);
        EXPECT_EQ(Arr_2_Glob[loc][loc + 1], loc);
        EXPECT_EQ(Arr_2_Glob[loc][loc - 1], 1);
        EXPECT_EQ(Arr_2_Glob[loc + 20][loc], c.int_2);
        EXPECT_EQ(Int_Glob, 5);
    }
}

TEST_F(Dhrystone, Proc2WrapsAt16Bits)
{
    Ch_1_Glob = 'A';
    // The int before, Int_Glob, the int after: its old value + 9 - Int_Glob.
    const std::int16_t cases[][3] = {{0, -100, 109}, {32760, 0, -32767}, {-32768, 10, 32767}};
    for (const auto& c : cases) {
        Int_Glob = c[1];
        volatile std::int16_t value = c[0];
        Proc_2(&value);
        EXPECT_EQ(value, c[2]) << c[0] << ", Int_Glob " << c[1];
    }
}

} // namespace
