#pragma once
// Header dictionaries: names compared with ASCII-only case folding, the six
// ASCII white-space bytes trimmed, and the rule for a valid header name.

#include <string>
#include <string_view>

#include "vm/value.h"

class GCDict;

namespace ZevoStd {

inline char http_ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool http_is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text without leading and trailing white space.
std::string http_header_trim(std::string text);
std::string_view http_trim_view(std::string_view text);
std::string http_fold(std::string_view text);
// Byte-equal after folding.
bool http_same_name(std::string_view a, std::string_view folded_b);

// Non-empty; ASCII letters, digits, '-' and '_' only.
bool http_header_name_valid(std::string_view name);

// The value of the first entry (in the dictionary's own order) whose folded
// key equals the folded name, or null. A linear walk: keys keep their case.
const Value* http_header_find(const GCDict* headers, const std::string& name);

}  // namespace ZevoStd
