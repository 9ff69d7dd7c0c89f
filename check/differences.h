// The report that both state checks give: one "name is value, expected value"
// for each item that differs from what a run must leave, joined by "; ".
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

namespace check {

struct Differences {
    std::string text;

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
        add(name, hex(actual), hex_of(expected));
    }

    static std::string hex_of(std::uint32_t u)
    {
        char text[48];
        std::snprintf(text, sizeof text, "0x%08X (%.9g)", unsigned(u), double(std::bit_cast<float>(u)));
        return text;
    }

    static std::string hex(float f) { return hex_of(std::bit_cast<std::uint32_t>(f)); }
};

} // namespace check
