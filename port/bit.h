// std::bit_cast, or where the standard library lacks it (the libc++ of
// Emscripten 3.1) the compiler builtin that it is made of.
#pragma once

#include <bit>
#include <type_traits>

namespace port {

#if defined(__cpp_lib_bit_cast)
using std::bit_cast;
#else
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept
{
    static_assert(sizeof(To) == sizeof(From), "bit_cast between types of one size");
    static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>,
                  "bit_cast of trivially copyable types");
    return __builtin_bit_cast(To, from);
}
#endif

} // namespace port
