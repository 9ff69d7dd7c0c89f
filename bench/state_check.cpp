/*
 * Compares the globals that a finished Dhrystone or Whetstone run leaves with fixed expected
 * values and returns the differences as text, empty when there are none. Each check makes its own
 * collector and hands it one item after another; integers, pointers, strings and floats are turned
 * into text first and meet in one comparison. The checks only read the globals, so they must be
 * called after a run and before anything else writes them.
 */
#include "bench/state_check.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "dhrystone/dhrystone.h"
#include "port/bit.h"
#include "whetstone/whetstone_internal.h"

namespace {

struct Differences {
    std::string text;

    // Equal text means no report, so the helpers below must give different values different text.
    // With Int_Glob at 6 the entry reads "Int_Glob is 6, expected 5".
    void add(const std::string& name, const std::string& actual, const std::string& expected)
    {
        if (actual == expected)
            return;
        if (!text.empty())
            text += "; ";
        text += name + " is " + actual + ", expected " + expected;
    }

    void integer(const std::string& name, long actual, long expected)
    {
        add(name, std::to_string(actual), std::to_string(expected));
    }

    // Names the expected object instead of printing addresses, so the report does not vary with
    // where the program is loaded.
    void pointer(const std::string& name, const volatile void* actual, const volatile void* expected,
                 const char* expected_name)
    {
        add(name, actual == expected ? expected_name : "another address", expected_name);
    }

    void string(const std::string& name, const char* actual, const char* expected)
    {
        add(name, '"' + std::string(actual) + '"', '"' + std::string(expected) + '"');
    }

    // Bit for bit, shown as the hexadecimal pattern with its value.
    void single(const std::string& name, float actual, std::uint32_t expected)
    {
        // Comparing patterns tells -0 from 0 and lets a NaN match itself, which == on floats would
        // not.
        add(name, hex(actual), hex_of(expected));
    }

    static std::string hex_of(std::uint32_t u)
    {
        char text[48];
        // Nine significant digits tell any two finite floats apart; 0x40400000 gives "0x40400000
        // (3)".
        std::snprintf(text, sizeof text, "0x%08X (%.9g)", unsigned(u), double(port::bit_cast<float>(u)));
        return text;
    }

    static std::string hex(float f) { return hex_of(port::bit_cast<std::uint32_t>(f)); }
};

constexpr char some_string[] = "DHRYSTONE PROGRAM, SOME STRING";

} // namespace

std::string check_dhrystone_state(std::int32_t passes)
{
    Differences d;
    d.integer("Int_Glob", Int_Glob, 5);
    d.integer("Bool_Glob", Bool_Glob, 1);
    d.integer("Ch_1_Glob", Ch_1_Glob, 'A');
    d.integer("Ch_2_Glob", Ch_2_Glob, 'B');
    // Pass hands Proc_8 the values 3 and 7, so its index is 3 + 5 = 8: 7 goes to [8] and [9], and
    // the index itself to [38].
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
    // Proc_3 has Proc_7 add 10, 2 and Int_Glob, which Proc_8 has just set to 5.
    d.integer("Rec1.Int_Comp", Rec1.variant.var_1.Int_Comp, 17);
    d.string("Rec1.Str_Comp", Rec1.variant.var_1.Str_Comp, some_string);
    // Proc_1 copies Rec1's link, which points at Rec2, so Rec2 ends up linked to itself.
    d.pointer("Rec2.Ptr_Comp", Rec2.Ptr_Comp, &Rec2, "Rec2");
    d.integer("Rec2.Discr", Rec2.Discr, Ident_1);
    d.integer("Rec2.Enum_Comp", Rec2.variant.var_1.Enum_Comp, Ident_2);
    // Proc_1 stores 6 here, then Proc_7 makes it 6 + 2 + 10.
    d.integer("Rec2.Int_Comp", Rec2.variant.var_1.Int_Comp, 18);
    d.string("Rec2.Str_Comp", Rec2.variant.var_1.Str_Comp, some_string);
    return d.text;
}

std::string check_whetstone_state()
{
    namespace w = wstone;
    Differences d;
    d.single("t", w::t, 0x3EFFFCB9);
    d.single("t1", w::t1, 0x3F001062);
    d.single("t2", w::t2, 0x40000000);
    // The three arrays are matched by index, so they and the loop's bound must change together.
    const std::int16_t weights[] = {w::n1, w::n2, w::n3, w::n4, w::n5, w::n6,
                                    w::n7, w::n8, w::n9, w::n10, w::n11};
    const std::int16_t expected_weights[] = {0, 120, 140, 3450, 0, 2100, 320, 8990, 6160, 0, 930};
    const char* const names[] = {"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10", "n11"};
    for (int n = 0; n < 11; ++n)
        d.integer(names[n], weights[n], expected_weights[n]);
    // Module 1 (weight 0: its stores alone).
    d.single("x1", w::x1, 0x3F800000);
    d.single("x2", w::x2, 0xBF800000);
    d.single("x3", w::x3, 0xBF800000);
    d.single("x4", w::x4, 0xBF800000);
    // Module 10 leaves j and k, module 9 l and e1[1] to e1[3]; e1[4] holds
    // module 3's last value (which rests on module 2's), and y and z hold
    // module 8's.
    d.integer("j", w::j, 2);
    d.integer("k", w::k, 3);
    d.integer("l", w::l, 3);
    d.single("e1[0]", w::e1[0], 0x00000000);
    d.single("e1[1]", w::e1[1], 0x40400000);
    d.single("e1[2]", w::e1[2], 0x40000000);
    d.single("e1[3]", w::e1[3], 0x40400000);
    d.single("e1[4]", w::e1[4], 0xBF8D3234);
    d.single("y", w::y, 0x3F0C9262);
    d.single("z", w::z, 0x3F0C92FC);
    return d.text;
}
