/*
 * Reads call frame rows into address ranges and answers which rule holds at an address. A header
 * line opens a range and the rows after it go to the latest one, so sorting must wait until the
 * text is read. The lookup depends on that sort.
 */
#include "tests/access/frames.h"

#include <algorithm>
#include <string>

namespace access_count {

std::vector<Fde> parse_frames(std::istream& text)
{
    std::vector<Fde> fdes;
    for (std::string line; std::getline(text, line);) {
        // "00000058 ... FDE cie=0000002c pc=0000000000401020..0000000000401060"
        if (const auto pc = line.find(" pc="); pc != std::string::npos && line.find(" FDE ") != std::string::npos) {
            const auto dots = line.find("..", pc);
            fdes.push_back({std::stoull(line.substr(pc + 4), nullptr, 16),
                            std::stoull(line.substr(dots + 2), nullptr, 16),
                            {}});
            continue;
        }
        // "0000000000401062 rsp+16   u     u     c-16  c-8"
        if (fdes.empty() || line.size() < 18 || line[16] != ' ' ||
            line.find_first_not_of("0123456789abcdef") != 16)
            continue;
        const std::uint64_t from = std::stoull(line.substr(0, 16), nullptr, 16);
        const std::string cfa = line.substr(17, line.find(' ', 17) - 17);
        const auto plus = cfa.find('+');
        int reg = -1;
        if (plus != std::string::npos && cfa.substr(0, plus) == "rsp")
            reg = 7;
        else if (plus != std::string::npos && cfa.substr(0, plus) == "rbp")
            reg = 6;
        // "rsp+16" gives register 7 and offset 16; a form not recognised above gives -1 and 0.
        fdes.back().rules.push_back({from, reg, reg < 0 ? 0 : std::stoll(cfa.substr(plus + 1))});
    }
    for (Fde& f : fdes)
        if (f.rules.empty())
            f.rules.push_back({f.start, 7, 8});
    std::sort(fdes.begin(), fdes.end(), [](const Fde& a, const Fde& b) { return a.start < b.start; });
    return fdes;
}

std::optional<Cfa_Rule> cfa_rule(const std::vector<Fde>& fdes, std::uint64_t pc)
{
    // Finds the first range starting after pc, then steps back one. The test against begin must
    // come first, as nothing precedes it. A range's end is exclusive.
    auto it = std::upper_bound(fdes.begin(), fdes.end(), pc, [](std::uint64_t a, const Fde& f) { return a < f.start; });
    if (it == fdes.begin() || pc >= (--it)->end)
        return std::nullopt;
    // The last rule starting at or before pc wins, which needs the rules in address order.
    std::optional<Cfa_Rule> rule;
    for (const Cfa_Rule& r : it->rules)
        if (r.from <= pc)
            rule = r;
    return rule;
}

} // namespace access_count
