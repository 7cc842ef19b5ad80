#pragma once
// The function prototypes of a C or C++ header as bind-c wraps them: each
// C type mapped to one of the type words ffi_call's signatures take (void,
// int, double, float, char*, const char*), typedef and using aliases
// followed, and the argument mix checked against the call modes ffi_call
// has. A prototype that cannot be wrapped is kept with the reason.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

struct BindCParam {
    std::string type;  // an ffi type word, never "void"
    std::string name;  // the script parameter name
};

struct BindCFunction {
    // The ffi type word; for an unsupported return type its normalised
    // lower-case C text.
    std::string return_type;
    std::string symbol;   // the C name as written, passed to ffi_call
    std::string wrapper;  // the script function's name
    // The parameters accepted so far: all of them when the function is
    // wrapped or a call-mode rule rejected it.
    std::vector<BindCParam> params;
    std::string skip_reason;  // empty: wrapped
};

// Alias name to target, both lower-case and cleaned.
using BindCAliases = std::map<std::string, std::string>;

// Canonical spacing ("const char*"), storage and qualifier words other than
// const removed; the case stays as written.
std::string bind_c_clean_type(std::string_view text);
// "char const*" as "const char*", and a leading "std::" dropped.
std::string bind_c_normalize_signature_type(std::string text);
// The ffi type word of a C type (`ok` true), or its normalised text (`ok`
// false). Aliases are followed for at most 8 steps.
std::string bind_c_signature_type(std::string_view text, bool& ok, const BindCAliases& aliases);

// Every prototype of the header in text order, wrapped or with its reason.
// `prefix` is already a valid name start (or empty).
std::vector<BindCFunction> bind_c_parse_header(std::string_view header_text, std::string_view prefix);

}  // namespace ZevoPkg
