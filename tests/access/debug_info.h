// Where each volatile local lives, read from GNU readelf's text of the
// probe's debug information (--debug-dump=info) and of its location lists
// (--debug-dump=loc).
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <vector>

namespace access_count {

// A volatile local that lives in memory for the whole of its function: its
// slot is `offset` bytes from the frame base, which is the canonical frame
// address (base_register -1) or the DWARF register named.
struct Local {
    std::string name;
    int base_register;
    std::int64_t offset;
    std::uint64_t size;
};

// For each function (by its start address), its locals that are volatile (or
// records of volatile fields) and live at one fixed place in its frame: a
// DW_OP_fbreg location alone, or a location list that names one stack slot
// in all its ranges (Clang's for a local whose first store comes after the
// prologue). Locals whose place moves, that live in registers, or whose
// function's frame base is none of the canonical frame address, rsp and rbp
// are the compiler's own to keep, and left out.
std::map<std::uint64_t, std::vector<Local>> parse_locals(std::istream& info, std::istream& loc);

} // namespace access_count
