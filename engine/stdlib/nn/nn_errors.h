#pragma once
// The failure shape and the number test shared by the network builtins.

#include <cstdint>
#include <string_view>

#include "vm/value.h"

namespace ZevoStd {

// Throws JitThrow "<name>(): <what>" at line.
[[noreturn, gnu::cold]] void nn_fail(const char* name, std::string_view what, int line);

// A number that is neither NaN nor infinite. Every tagged word (nil, the
// booleans, objects) has all exponent bits set, as NaN and the infinities
// do, so one mask answers both "is a number" and "is finite".
inline bool nn_is_finite_number(const Value& v) noexcept {
    constexpr std::uint64_t kExponent = 0x7ff0000000000000ull;
    return (v.bits & kExponent) != kExponent;
}

}  // namespace ZevoStd
