#pragma once
// Byte-string helpers. White space is the six ASCII bytes blank, tab, line
// feed, vertical tab, form feed and carriage return; case changes touch only
// A to Z.

#include <string>
#include <string_view>

namespace ZevoPkg {

inline bool is_space_byte(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The length of [0-9]+(\.[0-9]+)? at p (no sign, no exponent), or 0.
std::size_t decimal_length(std::string_view text, std::size_t p) noexcept;
// An empty suffix always matches.
bool has_suffix(std::string_view text, std::string_view suffix) noexcept;
std::string trim_copy(std::string_view text);
// Also drops a leading UTF-8 byte-order mark.
std::string trim_ascii_ws(std::string_view text);
std::string lowercase_copy(std::string_view text);
// The canonical package name: every hyphen and blank becomes an underscore.
std::string normalize_name(std::string_view name);

}  // namespace ZevoPkg
