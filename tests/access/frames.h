// The call frame information, read from GNU readelf's interpreted text of it
// (--debug-dump=frames-interp): for each function's range, from which
// instruction on the canonical frame address is which register plus which
// offset.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <vector>

namespace access_count {

struct Cfa_Rule {
    std::uint64_t from;
    int reg; // DWARF number (7 rsp, 6 rbp); -1 when the address is an expression
    std::int64_t offset;
};

struct Fde {
    std::uint64_t start, end;
    std::vector<Cfa_Rule> rules; // in the order of their instructions
};

// The FDEs sorted by start. One whose rule never changes shows none of its
// own, and gets the common one: rsp+8, just past the return address.
std::vector<Fde> parse_frames(std::istream& text);

// The rule in force at pc, or none where no FDE covers it.
std::optional<Cfa_Rule> cfa_rule(const std::vector<Fde>& fdes, std::uint64_t pc);

} // namespace access_count
