// libFuzzer target: the C header scanner of bind-c (prototypes, typedef and
// using aliases, #define and enum constants). The first byte picks the name
// prefix; the rest is the header. Everything it emits goes into a generated
// script, so every wrapper, parameter and constant name must be a valid,
// unreserved script name; a wrapped function must use only ffi type words
// in a call mode ffi_call has, with at most four arguments; a number
// constant's value must be canonical (it reads back as itself), and a
// string constant's literal must stay on one line and in one string.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docs/bind_c_constants.h"
#include "docs/bind_c_header.h"
#include "docs/bind_c_text.h"
#include "pkg/pkg_fuzz_support.h"

using namespace ZevoPkg;

namespace {

bool script_name(std::string_view name) {
    if (name.empty() || !c_ident_start(name[0]) || bind_c_reserved_zevo_word(name) || name == "lib") return false;
    for (char c : name)
        if (!c_ident_char(c)) return false;
    return true;
}

bool ffi_word(std::string_view t) {
    return t == "int" || t == "double" || t == "float" || t == "char*" || t == "const char*";
}

// One string token: quoted at both ends, every inner quote escaped, no
// line break.
bool one_line_string(std::string_view literal) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return false;
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        const char c = literal[i];
        if (c == '\n' || c == '\r') return false;
        if (c == '\\') {
            if (i + 2 >= literal.size()) return false;  // would escape the closing quote
            ++i;
        } else if (c == '"') {
            return false;
        }
    }
    return true;
}

void check_constants(const std::vector<BindCConstant>& constants) {
    for (const BindCConstant& c : constants) {
        fuzz_check(script_name(c.name), "a constant gets no valid script name", c.name);
        if (c.kind == "number") {
            std::string again;
            fuzz_check(bind_c_numeric_constant_value(c.value, again) && again == c.value,
                       "a number constant is not canonical", c.value);
        } else {
            fuzz_check(c.kind == "string", "a constant of no known kind", c.kind);
            fuzz_check(one_line_string(c.literal), "a string constant's literal breaks out", c.literal);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static constexpr std::string_view kPrefixes[] = {"", "c_", "lib_", "x"};
    const std::string_view prefix = kPrefixes[data[0] % std::size(kPrefixes)];
    const std::string_view header(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        for (const BindCFunction& f : bind_c_parse_header(header, prefix)) {
            fuzz_check(script_name(f.wrapper), "a wrapper gets no valid script name", f.wrapper);
            fuzz_check(!f.symbol.empty() && c_ident_start(f.symbol[0]), "a symbol is not a C name", f.symbol);
            for (const BindCParam& p : f.params) {
                fuzz_check(ffi_word(p.type), "a parameter type is no ffi type word", p.type);
                fuzz_check(script_name(p.name), "a parameter gets no valid script name", p.name);
            }
            if (!f.skip_reason.empty()) continue;
            fuzz_check(f.return_type == "void" || ffi_word(f.return_type), "a wrapped return type is no ffi word",
                       f.return_type);
            fuzz_check(f.params.size() <= 4, "a wrapped function takes more than four arguments");
        }
        check_constants(bind_c_parse_constants(header, prefix));
        check_constants(bind_c_parse_enum_constants(header, prefix));
    } catch (const ZevoStd::RegexError&) {
        // The command reports it as an error line; nothing to compare.
    }
    return 0;
}
