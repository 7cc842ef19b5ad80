/*
 * Turns the text of a C header into function descriptions that a script binding can be written
 * from. bind_c_parse_header strips comments, directives and class bodies, gathers the aliases from
 * what remains, and then walks the prototype matches in text order. For each match the return type
 * is mapped first, then the parameters, and the argument mix is checked last, once nothing earlier
 * has set a skip reason. Types are compared as text, so cleaning, lower-casing and normalising
 * have to come before any look-up in the alias or type tables.
 */
#include "docs/bind_c_header.h"

#include <algorithm>
#include <array>
#include <memory>

#include "base/regex_wrapper.h"
#include "core/text.h"
#include "docs/bind_c_text.h"

namespace ZevoPkg {

namespace {

using ZevoStd::Regex;
using ZevoStd::RegexMatches;

// Entries are lower case with single blanks, the form bind_c_signature_type produces before it
// looks here; that is why _Bool stands as "_bool". Plain char is not listed, so a bare char is
// reported as unsupported.
constexpr std::array<std::string_view, 27> kIntegerTypes = {
    "int",      "signed int", "unsigned int", "short",   "short int", "unsigned short", "unsigned short int",
    "long",     "long int",   "unsigned long", "unsigned long int", "long long", "long long int",
    "unsigned long long", "unsigned long long int", "size_t", "ssize_t", "bool", "_bool", "int8_t", "uint8_t",
    "int16_t",  "uint16_t",   "int32_t",      "uint32_t", "int64_t",   "uint64_t"};

// const is left out on purpose of this list: "const char*" and "char*" are different type words
// and must stay distinguishable.
constexpr std::array<std::string_view, 6> kDroppedWords = {"extern", "static", "inline", "constexpr", "volatile",
                                                           "register"};

// Each pattern is compiled once for the life of the process.
const Regex& typedef_pattern() {
    // Barring braces and parentheses from group 1 keeps struct bodies and function pointer
    // typedefs out. "typedef unsigned int u32;" gives "unsigned int" in group 1 and "u32" in group
    // 2.
    static const std::shared_ptr<const Regex> re =
        Regex::compile(R"(\btypedef\s+([^;{}()]+?)\s+([A-Za-z_][A-Za-z0-9_]*)\s*;)");
    return *re;
}

const Regex& using_pattern() {
    // The groups are the other way round from typedef_pattern: the new name is group 1 and the
    // target group 2.
    static const std::shared_ptr<const Regex> re =
        Regex::compile(R"(\busing\s+([A-Za-z_][A-Za-z0-9_]*)\s*=\s*([^;{}()]+?)\s*;)");
    return *re;
}

// Return type in group 1, name in group 2, parameter list in group 3. Only
// declarations ending in ';' match, and the type and the name must be apart.
// The list stops at the first ')' after which only the accepted tails
// (noexcept, throw(...), __attribute__((...))) and ';' follow, so a tail is
// never read as part of the last parameter.
const Regex& prototype_pattern() {
    // Leading all-capital words, such as an export macro, are skipped ahead of group 1. The last
    // alternative of the type accepts any identifier, so a function with an unknown return type
    // still matches and can be listed with a reason.
    static const std::shared_ptr<const Regex> re = Regex::compile(
        R"re((?:extern\s+(?:"C"\s+)?)?(?:(?:__declspec\s*\([^)]*\)|\[\[[^\]]+\]\]|[A-Z_][A-Z0-9_]*|static|inline|constexpr)\s+)*)re"
        R"re(((?:const\s+)?(?:signed\s+|unsigned\s+)?(?:(?:std::)?size_t|ssize_t|u?int(?:8|16|32|64)_t|long\s+long|long|short|int|double|float|void|char|bool|_Bool|[A-Za-z_][A-Za-z0-9_:]*)\s*(?:const\s*)?\*?))re"
        R"re(\s+([A-Za-z_][A-Za-z0-9_]*)\s*\(([^;{}]*?)\)\s*(?:noexcept(?:\s*\([^)]*\))?\s*)?(?:throw\s*\([^)]*\)\s*)?(?:__attribute__\s*\(\([^)]*\)\)\s*)?;)re");
    return *re;
}

// Runs of white space as one blank, the ends trimmed.
std::string collapse_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (char c : text) {
        if (is_space_byte(c)) {
            // A gap counts only after some output, which drops leading blanks; a trailing gap is
            // never written because no byte follows it.
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

// No blank next to `mark` (the text has single blanks only).
std::string hug(std::string_view text, char mark) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A blank is dropped when the mark is on either side of it, so "const char * x" becomes
        // "const char*x".
        if (text[i] == ' ' && ((i > 0 && text[i - 1] == mark) || (i + 1 < text.size() && text[i + 1] == mark)))
            continue;
        out += text[i];
    }
    return out;
}

// Each storage or qualifier word standing as a whole word goes, with the
// blank after it.
std::string drop_qualifiers(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // The look at the previous byte matters after a digit: digits are copied one at a time
        // below, and a word glued to them must not be taken for a whole word.
        if (c_ident_start(text[i]) && (i == 0 || !c_ident_char(text[i - 1]))) {
            std::size_t end = i;
            while (end < text.size() && c_ident_char(text[end])) ++end;
            const std::string_view word = text.substr(i, end - i);
            if (std::find(kDroppedWords.begin(), kDroppedWords.end(), word) != kDroppedWords.end()) {
                while (end < text.size() && is_space_byte(text[end])) ++end;
                // Nothing is written for a dropped word, and the blanks after it go too, so
                // "static int" leaves "int" with no leading blank.
                i = end;
                continue;
            }
            out.append(word);
            i = end;
            continue;
        }
        out += text[i++];
    }
    return out;
}

bool is_integer_type(std::string_view t) {
    return std::find(kIntegerTypes.begin(), kIntegerTypes.end(), t) != kIntegerTypes.end();
}

// Every "[...]" as one '*', where it stands.
std::string brackets_to_star(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('[', i);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find(']', open + 1);
        // An opening bracket that never closes ends the loop, and the rest is copied unchanged.
        if (close == std::string_view::npos) break;
        out.append(text, i, open - i);
        // The size inside the brackets is lost, so an unnamed "char[16]" becomes "char*" and
        // passes as text.
        out += '*';
        i = close + 1;
    }
    out.append(text, i, std::string_view::npos);
    return out;
}

// A piece ending in a name: the trimmed text before it and the name.
// Nothing when the piece does not end in a name, or a line break stands
// before the name.
bool split_trailing_name(std::string_view p, std::string& head, std::string& id) {
    std::size_t end = p.size();
    while (end > 0 && is_space_byte(p[end - 1])) --end;
    std::size_t run = end;
    while (run > 0 && c_ident_char(p[run - 1])) --run;
    // A name cannot start with a digit, so leading digits of the run stay with the text before it;
    // a run of digits alone leaves no name.
    std::size_t k = run;
    while (k < end && !c_ident_start(p[k])) ++k;
    if (k == end) return false;
    const std::string_view before = p.substr(0, k);
    if (before.find_first_of("\r\n") != std::string_view::npos) return false;
    // A lone word such as "size_t" gives an empty head and still returns true, so the caller has
    // to test the head itself.
    head = trim_copy(before);
    id = std::string(p.substr(k, end - k));
    return true;
}

// The comparison is exact and relies on bind_c_clean_type having pulled the star against the word.
bool is_text(std::string_view t) { return t == "char*" || t == "const char*"; }
bool is_floating(std::string_view t) { return t == "double" || t == "float"; }

// The first call-mode rule the function breaks, or "".
std::string call_mode_reason(const BindCFunction& f) {
    // The flags record whether a text, a floating or a non-floating parameter was seen. Text
    // counts as non-floating too, so s implies o.
    bool s = false, d = false, o = false;
    for (const BindCParam& p : f.params) {
        s = s || is_text(p.type);
        d = d || is_floating(p.type);
        o = o || !is_floating(p.type);
    }
    const bool rd = is_floating(f.return_type), rs = is_text(f.return_type);
    // The text rules come before the general mixing rule so that the reason is the more specific
    // one: (char*, double) sets s, d and o and is reported here, not as an integer mix.
    if (s && (d || rd)) return "string and double/float arguments cannot be mixed in this FFI mode";
    if (rs && d) return "char* returns cannot be combined with double/float arguments in this FFI mode";
    if (d && o) return "double/float arguments cannot be mixed with integer or string arguments in this FFI mode";
    if (rd && o) return "double/float returns require only double/float arguments in this FFI mode";
    // Reached by a case such as int f(double): d is set, o is not, and the return type is neither
    // floating nor void.
    if (d && f.return_type != "void" && !rd)
        return "double/float arguments require a double/float or void return in this FFI mode";
    return "";
}

void add_alias(BindCAliases& table, std::string_view name, std::string_view target) {
    std::string key = lowercase_copy(bind_c_clean_type(name));
    std::string value = bind_c_normalize_signature_type(lowercase_copy(bind_c_clean_type(target)));
    // An alias to itself, such as "typedef int INT;" after lower-casing, is not stored. A repeated
    // name overwrites the earlier target, so a using declaration wins over a typedef of the same
    // name because it is read later.
    if (!key.empty() && !value.empty() && key != value) table[std::move(key)] = std::move(value);
}

BindCAliases resolved_aliases(std::string_view s) {
    BindCAliases raw;
    for (RegexMatches m(typedef_pattern(), s); m.next();) add_alias(raw, m.group(2), m.group(1));
    for (RegexMatches m(using_pattern(), s); m.next();) add_alias(raw, m.group(1), m.group(2));
    BindCAliases resolved;
    // Each alias is followed to its end here, so the result maps names straight to type words.
    // With u32 as "unsigned int" and id as "u32", both end as "int". An alias that leads to an
    // unsupported type is left out, and a function using it is then rejected under the alias name.
    for (const auto& [key, value] : raw) {
        bool ok = false;
        std::string type = bind_c_signature_type(value, ok, raw);
        if (ok) resolved.emplace(key, std::move(type));
    }
    return resolved;
}

void read_params(BindCFunction& f, std::string_view list, const BindCAliases& aliases) {
    const std::vector<std::string> pieces = bind_c_split_params(list);
    // This test comes before the one for an earlier reason, so a list of five replaces an
    // unsupported return type as the reason. The parameter list stays empty in both cases.
    if (pieces.size() > 4) {
        f.skip_reason = "ffi_call supports at most 4 arguments";
        return;
    }
    if (!f.skip_reason.empty()) return;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string p = pieces[i];
        const std::size_t eq = p.find('=');
        // A C++ default value is cut off, so "int n = 3" is read as "int n".
        if (eq != std::string::npos) p = trim_copy(std::string_view(p).substr(0, eq));
        p = brackets_to_star(p);
        if (p.empty() || p == "void") continue;
        // The number is the position in the list, so an unnamed second parameter is "a1" even when
        // the first has a name.
        const std::string fallback = "a" + std::to_string(i);
        std::string type = p, name = fallback, head, id;
        // The last word is taken as the name unless it is itself a type word with no star before
        // it. "unsigned int" therefore stays whole as a type and gets the fallback name, while
        // "const char* text" splits into "const char*" and "text".
        if (split_trailing_name(p, head, id) && !head.empty() &&
            !(bind_c_type_word(lowercase_copy(id)) && head.find('*') == std::string::npos)) {
            type = head;
            name = id;
        }
        bool ok = false;
        std::string ffi = bind_c_signature_type(type, ok, aliases);
        // A parameter that resolves to void, directly or through an alias, has no value to pass;
        // only the lone "void" list was let through above.
        if (!ok || ffi == "void") {
            f.skip_reason = "unsupported parameter type '" + bind_c_clean_type(type) + "'";
            return;
        }
        f.params.push_back({std::move(ffi), bind_c_clear_of_lib(bind_c_zevo_identifier(name, fallback))});
    }
}

}  // namespace

std::string bind_c_clean_type(std::string_view text) {
    // Blanks are collapsed first because hug expects single ones. The second collapse removes a
    // blank left at the end by a dropped word: "int volatile" becomes "int " and then "int".
    std::string t = hug(hug(collapse_space(text), '*'), '&');
    return collapse_space(drop_qualifiers(t));
}

std::string bind_c_normalize_signature_type(std::string text) {
    if (text == "char const*") text = "const char*";
    if (text.compare(0, 5, "std::") == 0) text.erase(0, 5);
    return text;
}

std::string bind_c_signature_type(std::string_view text, bool& ok, const BindCAliases& aliases) {
    std::string t = bind_c_normalize_signature_type(lowercase_copy(bind_c_clean_type(text)));
    // The whole text is looked up, so an alias is not found inside a longer type such as "u32*".
    // The step limit ends a cycle in which two aliases name each other.
    for (int step = 0; step < 8; ++step) {
        const auto it = aliases.find(t);
        if (it == aliases.end() || it->second == t) break;
        t = bind_c_normalize_signature_type(it->second);
    }
    ok = true;
    if (t.find('&') != std::string::npos) {
        ok = false;
        return t;
    }
    if (t == "void" || is_floating(t) || is_text(t)) return t;
    // Integer types of every listed width, and bool, share the one word "int"; pointers other than
    // the two text types fall through as unsupported.
    if (t.find('*') == std::string::npos && is_integer_type(t)) return "int";
    ok = false;
    return t;
}

std::vector<BindCFunction> bind_c_parse_header(std::string_view header_text, std::string_view prefix) {
    const std::string s = strip_cpp_class_struct_bodies(strip_c_comments_and_directives(header_text));
    // Aliases come from the whole text before any prototype is read, so a typedef placed after its
    // first use still counts.
    const BindCAliases aliases = resolved_aliases(s);
    std::vector<BindCFunction> functions;
    for (RegexMatches m(prototype_pattern(), s); m.next();) {
        BindCFunction f;
        bool ok = false;
        f.return_type = bind_c_signature_type(m.group(1), ok, aliases);
        f.symbol = std::string(m.group(2));
        // Only the wrapper name is adapted; the symbol keeps its C spelling for the call. With an
        // empty prefix, a function named "end" gets the wrapper "c_end".
        f.wrapper = bind_c_clear_of_lib(bind_c_zevo_identifier(std::string(prefix) + f.symbol, "c_func"));
        if (!ok) f.skip_reason = "unsupported return type '" + bind_c_clean_type(m.group(1)) + "'";
        read_params(f, m.group(3), aliases);
        if (f.skip_reason.empty() && !f.params.empty()) f.skip_reason = call_mode_reason(f);
        functions.push_back(std::move(f));
    }
    return functions;
}

}  // namespace ZevoPkg
