#pragma once
// The simple constants of a C header as script constants: object-like
// #define lines whose value is a plain number or string literal, and the
// enumerators of enum declarations counted as C counts them. Nothing is
// evaluated: expressions, casts, other macros' names and character
// literals are left out.

#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

struct BindCConstant {
    std::string symbol;   // the C name as written
    std::string name;     // the script name
    std::string kind;     // "number" or "string"
    std::string value;    // canonical decimal text, or the decoded string
    std::string literal;  // what the script writes after `is`
};

// The text without one-line comments and one enclosing pair of
// parentheses, trimmed.
std::string bind_c_constant_text(std::string_view text);
// Whether the text is a plain integer (decimal or hexadecimal, with C
// suffixes) or decimal fraction; `out` gets its canonical text.
bool bind_c_numeric_constant_value(std::string_view text, std::string& out);

// The #define constants, in line order.
std::vector<BindCConstant> bind_c_parse_constants(std::string_view header_text, std::string_view prefix);
// The enumerators, in declaration order.
std::vector<BindCConstant> bind_c_parse_enum_constants(std::string_view header_text, std::string_view prefix);

}  // namespace ZevoPkg
