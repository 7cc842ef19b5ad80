#pragma once
// Line patterns shared by the info scanner and the documentation generator,
// and the flat "kind" records both read back from JSON text.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"

#include "base/regex_wrapper.h"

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

// Each line of a source text, split at line feeds and numbered from 1:
// visit(line, trimmed line, number, block depth before the line). A line
// ending in the word do opens a block, a line that is exactly end closes one.
template <class Visit>
void for_each_source_line(std::string_view text, Visit visit) {
    int depth = 0;
    std::int32_t line_no = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = text.substr(at, nl - at);
        at = nl + 1;
        const std::string trimmed = trim_copy(line);
        visit(line, trimmed, ++line_no, depth);
        if (opens_block(trimmed)) ++depth;
        if (trimmed == "end" && depth > 0) --depth;
    }
}

// The leading digits of a number text as a 32-bit line; 0 when they do not fit.
std::int32_t line_from_number_text(std::string_view number);

}  // namespace ZevoPkg
