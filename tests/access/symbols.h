// The probe's symbol table, read from nm's listing: its functions and the
// module state's objects, each with its address range, and the image's
// extent (anything outside it is the stack or the library's).
#pragma once

#include <cstdint>
#include <istream>
#include <set>
#include <string>
#include <vector>

namespace access_count {

struct Symbol {
    std::uint64_t start;
    std::uint64_t end;
    std::string name; // as plain_name gives it
};

struct Symbol_Table {
    std::vector<Symbol> functions; // sorted by start
    std::vector<Symbol> objects;   // the tracked ones only, sorted by start
    std::uint64_t image_start = UINT64_MAX;
    std::uint64_t image_end = 0; // _end; 0 when the listing has none
};

// From `nm -C -S --defined-only`: "address size type name", or "address type
// name" for a symbol without a size, which marks the image's start but is
// neither a function nor an object.
Symbol_Table parse_symbols(std::istream& listing, const std::set<std::string>& tracked);

// The symbol whose range holds the address, or null.
const Symbol* find(const std::vector<Symbol>& symbols, std::uint64_t address);

} // namespace access_count
