// The debug information's reader on a function described as GNU readelf
// describes one: which of its locals are counted decides what the access
// counts can see, so a volatile local left out, or a local taken for one
// fixed slot when it has none, must show here.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/access/debug_info.h"

namespace {

// One function at 0x401000, its frame base the canonical frame address, and
// its variables: volatile ones in one slot each (by DW_OP_fbreg, by a
// location list that keeps to one rsp slot, as a record, through an
// abstract origin), and others that must be left out.
const char info_text[] = R"( <1><100>: Abbrev Number: 5 (DW_TAG_subprogram)
    <101>   DW_AT_name        : (indirect string, offset: 0x10): Func
    <105>   DW_AT_low_pc      : 0x401000
    <10d>   DW_AT_high_pc     : 0x80
    <115>   DW_AT_frame_base  : 1 byte block: 9c 	(DW_OP_call_frame_cfa)
 <2><120>: Abbrev Number: 6 (DW_TAG_variable)
    <121>   DW_AT_name        : kept
    <125>   DW_AT_type        : <0x200>
    <129>   DW_AT_location    : 2 byte block: 91 6c 	(DW_OP_fbreg: -20)
 <2><130>: Abbrev Number: 6 (DW_TAG_variable)
    <131>   DW_AT_name        : plain
    <135>   DW_AT_type        : <0x210>
    <139>   DW_AT_location    : 2 byte block: 91 68 	(DW_OP_fbreg: -24)
 <2><140>: Abbrev Number: 7 (DW_TAG_variable)
    <141>   DW_AT_name        : in_register
    <145>   DW_AT_type        : <0x200>
    <149>   DW_AT_location    : 1 byte block: 50 	(DW_OP_reg0 (rax))
 <2><150>: Abbrev Number: 6 (DW_TAG_variable)
    <151>   DW_AT_name        : composed
    <155>   DW_AT_type        : <0x200>
    <159>   DW_AT_location    : 3 byte block: 91 64 6 	(DW_OP_fbreg: -28; DW_OP_deref)
 <2><160>: Abbrev Number: 8 (DW_TAG_variable)
    <161>   DW_AT_name        : listed
    <165>   DW_AT_type        : <0x200>
    <169>   DW_AT_location    : 0x40 (location list)
 <2><170>: Abbrev Number: 8 (DW_TAG_variable)
    <171>   DW_AT_name        : moving
    <175>   DW_AT_type        : <0x200>
    <179>   DW_AT_location    : 0x80 (location list)
 <2><180>: Abbrev Number: 6 (DW_TAG_variable)
    <181>   DW_AT_name        : record
    <185>   DW_AT_type        : <0x220>
    <189>   DW_AT_location    : 2 byte block: 91 40 	(DW_OP_fbreg: -64)
 <2><190>: Abbrev Number: 9 (DW_TAG_variable)
    <191>   DW_AT_abstract_origin: <0x300>
    <195>   DW_AT_location    : 2 byte block: 91 60 	(DW_OP_fbreg: -32)
 <2><1a0>: Abbrev Number: 0
 <1><200>: Abbrev Number: 10 (DW_TAG_volatile_type)
    <201>   DW_AT_type        : <0x210>
 <1><210>: Abbrev Number: 11 (DW_TAG_base_type)
    <211>   DW_AT_byte_size   : 4
    <212>   DW_AT_encoding    : 5	(signed)
    <213>   DW_AT_name        : int
 <1><220>: Abbrev Number: 12 (DW_TAG_structure_type)
    <221>   DW_AT_name        : Pass_Locals
    <225>   DW_AT_byte_size   : 72
 <1><300>: Abbrev Number: 13 (DW_TAG_variable)
    <301>   DW_AT_name        : inlined
    <305>   DW_AT_type        : <0x200>
)";

const char loc_text[] = R"(Contents of the .debug_loc section:

    Offset   Begin            End              Expression
    00000040 0000000000401010 0000000000401040 (DW_OP_breg7 (rsp): 6)
    00000040 0000000000401044 0000000000401080 (DW_OP_breg7 (rsp): 6)
    00000040 <End of list>
    00000080 0000000000401010 0000000000401040 (DW_OP_breg7 (rsp): 6)
    00000080 0000000000401044 0000000000401080 (DW_OP_breg7 (rsp): 10)
    00000080 <End of list>
)";

std::string describe(const std::vector<access_count::Local>& locals)
{
    std::string out;
    for (const auto& l : locals)
        out += l.name + " " + std::to_string(l.base_register) + " " + std::to_string(l.offset) + " " +
               std::to_string(l.size) + "; ";
    return out;
}

TEST(AccessDebugInfo, KeepsEachVolatileLocalOfOneSlotAndNoOther)
{
    std::istringstream info(info_text), loc(loc_text);
    const auto locals = access_count::parse_locals(info, loc);
    ASSERT_EQ(locals.size(), 1u);
    ASSERT_EQ(locals.count(0x401000), 1u);
    EXPECT_EQ(describe(locals.at(0x401000)), "kept -1 -20 4; listed 7 6 4; record -1 -64 72; inlined -1 -32 4; ");
}

// A frame base that the trace cannot place leaves the function's locals
// out, rather than placing them against the wrong base.
TEST(AccessDebugInfo, LeavesOutTheLocalsOfAFrameBaseItCannotPlace)
{
    std::string text = info_text;
    const std::string cfa = "1 byte block: 9c 	(DW_OP_call_frame_cfa)";
    text.replace(text.find(cfa), cfa.size(), "2 byte block: 77 0 	(DW_OP_breg7 (rsp): 0)");
    std::istringstream info(text), loc(loc_text);
    EXPECT_TRUE(access_count::parse_locals(info, loc).empty());
}

} // namespace
