// Names of the program's functions and objects as valgrind and nm show them.
#pragma once

#include <string>

// Without "(anonymous namespace)::" and without the parameter list.
inline std::string plain_name(std::string name)
{
    const std::string anonymous = "(anonymous namespace)::";
    for (auto at = name.find(anonymous); at != std::string::npos; at = name.find(anonymous))
        name.erase(at, anonymous.size());
    if (const auto paren = name.find('('); paren != std::string::npos)
        name.erase(paren);
    return name;
}
