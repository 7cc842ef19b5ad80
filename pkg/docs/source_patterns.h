#pragma once
// Line patterns shared by the info scanner and the documentation generator,
// and the flat "kind" records both read back from JSON text.

#include <cstdint>
#include <string_view>

#include "stdlib/core/regex_wrapper.h"

namespace ZevoPkg {

// A trimmed line "NAME is VALUE" whose trimmed value is a literal: a signed
// decimal number, a double-quoted string (a backslash may take the next
// character), true, false or nil. Sets `name`. Scans the line once, so a
// long line costs one pass.
bool constant_declaration(std::string_view trimmed, std::string_view& name);
// A brace-free object holding a string "kind"; nested objects never match.
const ZevoStd::Regex& kind_object_pattern();

// "\bdo\s*$" in a trimmed line: it ends in the word do.
bool opens_block(std::string_view trimmed);

// The leading digits of a number text as a 32-bit line; 0 when they do not fit.
std::int32_t line_from_number_text(std::string_view number);

}  // namespace ZevoPkg
