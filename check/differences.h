// The report that both state checks give: one "name is value, expected value"
// for each item that differs from what a run must leave, joined by "; ". The
// cells of an array are items too; past the first few that differ in one
// array, the report only counts the rest, so that a run that spoils a whole
// array still gives a readable line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "port/bit.h"

namespace check {

struct Differences {
    // The differing cells of one array that are named; the others are counted.
    static constexpr long cells_named = 5;

    std::string text;
    std::map<std::string, long> cells_differing; // array -> count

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

    // Cell [index] of a one-dimensional array, or [row][index] of a
    // two-dimensional one; named only when it differs.
    void cell(const std::string& array, int row, int index, long actual, long expected)
    {
        if (actual == expected)
            return;
        if (++cells_differing[array] > cells_named)
            return;
        char subscript[24];
        if (row >= 0)
            std::snprintf(subscript, sizeof subscript, "[%d][%d]", row, index);
        else
            std::snprintf(subscript, sizeof subscript, "[%d]", index);
        integer(array + subscript, actual, expected);
    }

    void pointer(const std::string& name, const volatile void* actual, const volatile void* expected,
                 const char* expected_name)
    {
        add(name, actual == expected ? expected_name : "another address", expected_name);
    }

    // All `size` bytes of a character array, the terminating NUL and what
    // follows it included; shown as text with any other byte escaped.
    void characters(const std::string& name, const char* actual, const char* expected, std::size_t size)
    {
        add(name, quoted(actual, size), quoted(expected, size));
    }

    // Bit for bit, shown as the hexadecimal pattern with its value.
    void single(const std::string& name, float actual, std::uint32_t expected)
    {
        add(name, hex(actual), hex_of(expected));
    }

    // The report: every difference, and for each array the number of its
    // differing cells beyond those named.
    std::string report() const
    {
        std::string all = text;
        for (const auto& [array, count] : cells_differing)
            if (count > cells_named)
                all += "; and " + std::to_string(count - cells_named) + " more cells of " + array + " (" +
                       std::to_string(count) + " in all)";
        return all;
    }

    static std::string quoted(const char* bytes, std::size_t size)
    {
        std::string out = "\"";
        for (std::size_t i = 0; i < size; ++i) {
            const auto u = static_cast<unsigned char>(bytes[i]);
            if (u >= 0x20 && u < 0x7F && u != '\\' && u != '"') {
                out += static_cast<char>(u);
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(u));
                out += escaped;
            }
        }
        return out + '"';
    }

    static std::string hex_of(std::uint32_t u)
    {
        char text[48];
        std::snprintf(text, sizeof text, "0x%08X (%.9g)", unsigned(u), double(port::bit_cast<float>(u)));
        return text;
    }

    static std::string hex(float f) { return hex_of(port::bit_cast<std::uint32_t>(f)); }
};

} // namespace check
