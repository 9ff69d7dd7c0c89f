/*
 * Builds sorted address ranges of functions and tracked objects from a symbol listing, then maps
 * an address back to the range that holds it. The lookup relies on the order that parsing leaves.
 */
#include "tests/access/symbols.h"

#include <algorithm>
#include <sstream>

#include "tests/support/symbol_name.h"

namespace access_count {

Symbol_Table parse_symbols(std::istream& listing, const std::set<std::string>& tracked)
{
    Symbol_Table table;
    for (std::string line; std::getline(listing, line);) {
        std::istringstream in(line);
        std::string address, second, type;
        in >> address >> second;
        if (address.empty() || second.empty())
            continue;
        std::uint64_t size = 0;
        // A one-character second field is already the type, so the line gives no size and size
        // stays 0.
        if (second.size() == 1) {
            type = second;
        } else {
            size = std::stoull(second, nullptr, 16);
            in >> type;
        }
        std::string name;
        std::getline(in >> std::ws, name);
        const std::uint64_t start = std::stoull(address, nullptr, 16);
        table.image_start = std::min(table.image_start, start);
        if (name == "_end")
            table.image_end = start;
        // A symbol without a size covers no address. This test comes after the image bounds, which
        // such symbols may still set.
        if (size == 0)
            continue;
        if (type == "T" || type == "t" || type == "W" || type == "w")
            table.functions.push_back({start, start + size, plain_name(name)});
        else if (tracked.count(plain_name(name)) != 0)
            table.objects.push_back({start, start + size, plain_name(name)});
    }
    const auto by_start = [](const Symbol& a, const Symbol& b) { return a.start < b.start; };
    std::sort(table.functions.begin(), table.functions.end(), by_start);
    std::sort(table.objects.begin(), table.objects.end(), by_start);
    return table;
}

const Symbol* find(const std::vector<Symbol>& symbols, std::uint64_t address)
{
    // The candidate is the last symbol starting at or before address. One at 0x1000 of size 0x10
    // holds 0x100f but not 0x1010.
    auto it = std::upper_bound(symbols.begin(), symbols.end(), address,
                               [](std::uint64_t a, const Symbol& s) { return a < s.start; });
    if (it == symbols.begin())
        return nullptr;
    --it;
    return address < it->end ? &*it : nullptr;
}

} // namespace access_count
