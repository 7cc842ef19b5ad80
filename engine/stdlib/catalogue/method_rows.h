#pragma once
// The documented built-in methods of strings, arrays and dictionaries: one
// row per method and receiver kind, with every spelling the method lookup
// accepts. The reference page's method tables are generated from these rows,
// and a test holds them to what the lookup and the receivers really answer.

#include <span>
#include <string_view>

namespace ZevoStd {

struct MethodRow {
    std::string_view receiver;     // "string", "array" or "dict"
    std::string_view spellings;    // the main name first, then its synonyms, space-separated
    std::string_view arguments;    // the argument list as written in a call, optional ones in brackets
    std::string_view description;  // what it returns, and what it changes
};

std::span<const MethodRow> method_rows() noexcept;

}  // namespace ZevoStd
