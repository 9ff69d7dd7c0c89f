/*
 * Turns two readelf text dumps into stack slots of volatile locals, keyed by the start address of
 * their function. One pass over info fills a map of entries by offset and notes the enclosing
 * function from the nesting. A pass over loc then reduces each location list to one register and
 * offset, or to none. The joining waits until both are read, because types, origins and lists are
 * named by offset and may come later in the text.
 */
#include "tests/access/debug_info.h"

#include <optional>
#include <sstream>
#include <utility>

namespace access_count {

std::map<std::uint64_t, std::vector<Local>> parse_locals(std::istream& info, std::istream& loc)
{
    // type, origin and function hold offsets of other entries, with 0 meaning none.
    struct Die {
        std::string tag;
        std::string name;
        std::optional<std::uint64_t> low_pc;
        int frame_base = -2;            // -1: the canonical frame address
        std::optional<std::int64_t> slot; // DW_OP_fbreg alone
        int slot_register = -3;           // -3: the frame base
        std::optional<std::uint64_t> location_list;
        std::uint64_t type = 0, origin = 0, function = 0;
        std::optional<std::uint64_t> byte_size;
    };
    std::map<std::uint64_t, Die> dies;
    // Slots below an entry's own depth hold its ancestors.
    std::vector<std::uint64_t> open; // the DIE at each depth
    // Points into dies and stays valid across later insertions, because std::map does not move its
    // elements. While it is null, attribute lines belong to no entry and are skipped.
    Die* die = nullptr;

    const auto reference = [](const std::string& value) {
        const auto at = value.find("<0x");
        return at == std::string::npos ? 0 : std::stoull(value.substr(at + 3), nullptr, 16);
    };
    for (std::string line; std::getline(info, line);) {
        // " <2><91e>: Abbrev Number: 46 (DW_TAG_variable)"
        const auto first = line.find_first_not_of(' ');
        if (first != std::string::npos && line[first] == '<' && line.find(">: Abbrev Number:") != std::string::npos) {
            const int depth = std::stoi(line.substr(first + 1));
            const auto close = line.find('>', first);
            const std::uint64_t offset = std::stoull(line.substr(close + 2), nullptr, 16);
            const auto tag = line.find("(DW_TAG_");
            if (tag == std::string::npos) {
                die = nullptr; // the end of a list of children
                continue;
            }
            // Shrinking drops deeper entries left by an earlier sibling's children; growing fills
            // a depth not yet seen with 0.
            open.resize(static_cast<std::size_t>(depth) + 1);
            open[static_cast<std::size_t>(depth)] = offset;
            die = &dies[offset];
            die->tag = line.substr(tag + 1, line.find(')', tag) - tag - 1);
            // The nearest enclosing subprogram with a start address wins, so a variable inside
            // nested blocks still reaches its function. This relies on the parent's attributes
            // coming before its children, so that low_pc is already set.
            for (int d = depth - 1; d >= 0; --d) {
                const Die& parent = dies[open[static_cast<std::size_t>(d)]];
                if (parent.tag == "DW_TAG_subprogram" && parent.low_pc) {
                    die->function = open[static_cast<std::size_t>(d)];
                    break;
                }
            }
            continue;
        }
        const auto at = line.find("DW_AT_");
        if (die == nullptr || at == std::string::npos)
            continue;
        const auto colon = line.find(": ", at);
        if (colon == std::string::npos)
            continue;
        // "DW_AT_name        : ...", and a long name right at its colon:
        // "DW_AT_abstract_origin: <0x27b2>".
        std::string attribute = line.substr(at, line.find(' ', at) - at);
        if (attribute.ends_with(':'))
            attribute.pop_back();
        const std::string value = line.substr(colon + 2);
        if (attribute == "DW_AT_name") {
            // "(indirect string, offset: 0x10): Func" holds ": " twice, and the name is what
            // follows the last one.
            const auto last = value.rfind(": ");
            die->name = last == std::string::npos ? value : value.substr(last + 2);
        } else if (attribute == "DW_AT_low_pc") {
            // "0x401136", or with DWARF 5's address index "(index: 0): 0x401136".
            const auto last = value.rfind(": ");
            die->low_pc = std::stoull(last == std::string::npos ? value : value.substr(last + 2), nullptr, 16);
        } else if (attribute == "DW_AT_frame_base") {
            if (value.find("DW_OP_call_frame_cfa") != std::string::npos)
                die->frame_base = -1;
            else if (value.find("(DW_OP_reg7 (rsp))") != std::string::npos)
                die->frame_base = 7;
            else if (value.find("(DW_OP_reg6 (rbp))") != std::string::npos)
                die->frame_base = 6;
        } else if (attribute == "DW_AT_location") {
            // "2 byte block: 91 4a 	(DW_OP_fbreg: -54)", and nothing more.
            const auto op = value.find("(DW_OP_fbreg: ");
            // A ';' means more operations follow, as in "(DW_OP_fbreg: -28; DW_OP_deref)", where
            // -28 alone does not give the variable's place, so slot stays empty.
            if (op != std::string::npos && value.find(';', op) == std::string::npos)
                die->slot = std::stoll(value.substr(op + 14));
            else if (value.find("(location list)") != std::string::npos)
                die->location_list = std::stoull(value, nullptr, 16);
        } else if (attribute == "DW_AT_type") {
            die->type = reference(value);
        } else if (attribute == "DW_AT_abstract_origin") {
            die->origin = reference(value);
        } else if (attribute == "DW_AT_byte_size") {
            die->byte_size = std::stoull(value, nullptr, 0);
        }
    }

    // A location list that names one stack slot in all its ranges (Clang's
    // for a local whose first store comes after the prologue): that slot.
    // "    00000715 00000000004025ef 0000000000402d20 (DW_OP_breg7 (rsp): 6)"
    std::map<std::uint64_t, std::pair<int, std::optional<std::int64_t>>> lists; // first entry -> register, offset
    {
        // Offset of the current list's first row. Later rows are compared with that row's entry
        // until the "<End" row clears it.
        std::optional<std::uint64_t> start;
        for (std::string line; std::getline(loc, line);) {
            std::istringstream in(line);
            std::string offset, begin, end;
            in >> offset >> begin;
            if (offset.empty() || offset.find_first_not_of("0123456789abcdef") != std::string::npos)
                continue;
            const std::uint64_t at = std::stoull(offset, nullptr, 16);
            if (begin == "<End") {
                start.reset();
                continue;
            }
            std::string expression;
            in >> end;
            std::getline(in >> std::ws, expression);
            int reg = -4;
            std::optional<std::int64_t> slot;
            if (expression.rfind("(DW_OP_breg7 (rsp): ", 0) == 0 && expression.find(';') == std::string::npos) {
                reg = 7;
                slot = std::stoll(expression.substr(20));
            } else if (expression.rfind("(DW_OP_fbreg: ", 0) == 0 && expression.find(';') == std::string::npos) {
                reg = -3;
                slot = std::stoll(expression.substr(14));
            }
            if (!start) {
                start = at;
                lists[at] = {reg, slot};
            } else if (lists[*start] != std::make_pair(reg, slot)) {
                // One differing row spoils the list for good: offsets 6 then 10 leave -4 and no
                // slot, and a further row with 6 differs from that and writes the same again.
                lists[*start] = {-4, std::nullopt};
            }
        }
    }
    // A list that came out without a slot is passed over, so the variable's slot stays empty and
    // the loop below drops it.
    for (auto& [offset, v] : dies)
        if (v.location_list)
            if (const auto it = lists.find(*v.location_list); it != lists.end() && it->second.second) {
                v.slot_register = it->second.first;
                v.slot = it->second.second;
            }

    std::map<std::uint64_t, std::vector<Local>> locals;
    // The dies[] lookups below may insert an empty entry for an unknown offset. That leaves this
    // loop's iterators valid in a std::map, and an empty entry has no tag, so it is skipped if
    // reached.
    for (const auto& [offset, v] : dies) {
        if (v.tag != "DW_TAG_variable" || !v.slot || v.function == 0)
            continue;
        const Die* origin = v.origin != 0 ? &dies[v.origin] : nullptr;
        const std::string name = !v.name.empty() || origin == nullptr ? v.name : origin->name;
        // Through qualifiers and type names to the size; volatile on the way,
        // or a record (whose fields are volatile, as Pass_Locals's are).
        bool counted = false;
        std::optional<std::uint64_t> size;
        std::uint64_t type = v.type != 0 || origin == nullptr ? v.type : origin->type;
        // Stops at the first type with a size, so nothing beyond it is looked at. A volatile type
        // without a size that leads to a 4-byte int sets counted in step 0 and size in step 1. The
        // limit of 16 steps ends a chain that loops.
        for (int step = 0; type != 0 && step < 16 && !size; ++step) {
            const Die& t = dies[type];
            counted = counted || t.tag == "DW_TAG_volatile_type" || t.tag == "DW_TAG_structure_type";
            size = t.byte_size;
            type = t.type;
        }
        // low_pc has a value here, since v.function is set only from a subprogram that has one.
        const Die& function = dies[v.function];
        // A frame base other than the three the trace can place leaves the
        // local out, and its rows unmet.
        if (counted && size && function.frame_base != -2)
            locals[*function.low_pc].push_back({name, v.slot_register == -3 ? function.frame_base : v.slot_register,
                                                *v.slot, *size});
    }
    return locals;
}

} // namespace access_count
