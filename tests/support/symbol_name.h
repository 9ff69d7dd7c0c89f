// Names of the program's functions and objects as valgrind and nm show them.
#pragma once

#include <string>

#include "port/arithmetic.h"

#define PELMORA_SYMBOL_TEXT(name) #name
#define PELMORA_SYMBOL_STRING(name) PELMORA_SYMBOL_TEXT(name)

// Without "(anonymous namespace)::", without the arithmetic's inline
// namespace (x87::Whetstone() is "Whetstone", wstone::x87::ntimes is
// "wstone::ntimes") and without the parameter list.
inline std::string plain_name(std::string name)
{
    const std::string anonymous = "(anonymous namespace)::";
    for (auto at = name.find(anonymous); at != std::string::npos; at = name.find(anonymous))
        name.erase(at, anonymous.size());
    const std::string arithmetic = PELMORA_SYMBOL_STRING(PELMORA_ARITHMETIC) "::";
    if (name.starts_with(arithmetic))
        name.erase(0, arithmetic.size());
    const std::string inner = "::" + arithmetic;
    for (auto at = name.find(inner); at != std::string::npos; at = name.find(inner))
        name.erase(at + 2, arithmetic.size());
    if (const auto paren = name.find('('); paren != std::string::npos)
        name.erase(paren);
    return name;
}
