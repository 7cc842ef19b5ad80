/*
 * Turns constants of a C header into BindCConstant records: #define lines in
 * bind_c_parse_constants, enumerators in bind_c_parse_enum_constants. Both cut out a symbol and
 * its value text and pass the value to bind_c_numeric_constant_value, which cleans it with
 * bind_c_constant_text and tries hexadecimal, decimal integer and decimal fraction in turn. A
 * macro value that is no number gets a second try as a string literal. Expressions are not
 * evaluated, so a value such as "A + 1" yields no constant.
 */
#include "docs/bind_c_constants.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>

#include "base/regex_wrapper.h"
#include "core/text.h"
#include "docs/bind_c_text.h"

namespace ZevoPkg {

namespace {

using ZevoStd::Regex;
using ZevoStd::RegexMatches;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_line_break(char c) noexcept { return c == '\r' || c == '\n'; }

// The -1 for other characters is what ends the digit scan in hexadecimal.
int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Also true for empty text, so a number without a suffix passes the suffix checks.
bool all_of(std::string_view text, std::string_view set) {
    return text.find_first_not_of(set) == std::string_view::npos;
}

// Removes every "/*...*/" that closes before the next line break. The
// look-ups only move forward, so a line full of unclosed openers costs one
// pass.
std::string drop_one_line_comments(std::string_view text) {
    std::string out;
    // `close` and `brk` remember the last positions found. A remembered npos stays valid as well,
    // since a search starting further on cannot find what an earlier one missed.
    std::size_t i = 0, close = 0, brk = 0;
    bool close_known = false, brk_known = false;
    while (i < text.size()) {
        const std::size_t open = text.find("/*", i);
        if (open == std::string_view::npos) break;
        if (!close_known || (close != std::string_view::npos && close < open + 2)) {
            close = text.find("*/", open + 2);
            close_known = true;
        }
        if (!brk_known || (brk != std::string_view::npos && brk < open + 2)) {
            brk = text.find_first_of("\r\n", open + 2);
            brk_known = true;
        }
        if (close != std::string_view::npos && (brk == std::string_view::npos || close < brk)) {
            out.append(text, i, open - i);
            i = close + 2;
            continue;
        }
        // No opener before the break can close on this line.
        if (brk == std::string_view::npos) break;
        // The rest of the line is kept as it stands, with its unclosed opener, and the search
        // resumes after the break.
        out.append(text, i, brk + 1 - i);
        i = brk + 1;
    }
    // `i` never exceeds the text size, so this append cannot throw; it also covers text without a
    // comment.
    out.append(text, i, std::string_view::npos);
    return out;
}

// "0x..." with a sign and C suffixes, as its decimal text.
bool hexadecimal(std::string_view t, std::string& out) {
    std::size_t i = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) i = 1;
    // The size check guarantees at least one character after "0x", so the indexing stays in range.
    if (t.size() < i + 3 || t[i] != '0' || (t[i + 1] != 'x' && t[i + 1] != 'X')) return false;
    std::size_t k = i + 2, digits_end = k;
    while (digits_end < t.size() && hex_value(t[digits_end]) >= 0) ++digits_end;
    // Suffix letters are accepted in whatever number and order: "0xFFu" gives "255". An f counts
    // as a digit here, not as a suffix.
    if (digits_end == k || !all_of(t.substr(digits_end), "uUlL")) return false;
    std::uint64_t v = 0;
    for (; k < digits_end; ++k) {
        // The top four bits must be clear before the shift, or digits would be lost. This refuses
        // values over 64 bits, while leading zeros do no harm.
        if (v > (std::numeric_limits<std::uint64_t>::max() >> 4)) return false;
        v = (v << 4) | static_cast<std::uint64_t>(hex_value(t[k]));
    }
    if (!negative) {
        out = std::to_string(v);
        return true;
    }
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    // A negative value may go down to -2^63, the signed 64-bit minimum. A positive one may use all
    // 64 bits, so "0xFFFFFFFFFFFFFFFF" gives "18446744073709551615".
    if (v > kMinMagnitude) return false;
    out = v == kMinMagnitude ? "-9223372036854775808" : "-" + std::to_string(v);
    return true;
}

// Digits with C integer suffixes: the digits as written, sign kept but "+".
bool decimal_integer(std::string_view t, std::string& out) {
    const std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    std::size_t end = i;
    while (end < t.size() && is_digit(t[end])) ++end;
    // The digits are copied as text and never converted, so there is no range limit here: "42UL"
    // gives "42" and "+7" gives "7". A caller that needs a number must check the range itself.
    if (end == i || !all_of(t.substr(end), "uUlL")) return false;
    out = std::string(t[0] == '-' ? "-" : "") + std::string(t.substr(i, end - i));
    return true;
}

// "1.", "1.5" or ".5", with one f or l suffix: "0" put before a bare point.
bool decimal_fraction(std::string_view t, std::string& out) {
    const std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    std::size_t k = i;
    while (k < t.size() && is_digit(t[k])) ++k;
    const bool whole = k > i;
    if (k >= t.size() || t[k] != '.') return false;
    const std::size_t point = k++;
    while (k < t.size() && is_digit(t[k])) ++k;
    // Refuses a lone point; at least one digit must stand on one side of it.
    if (!whole && k == point + 1) return false;
    if (k < t.size()) {
        // Exactly one suffix character may follow, so an exponent as in "1.5e3" is refused. "-.5f"
        // passes and becomes "-0.5".
        if (k + 1 != t.size() || !all_of(t.substr(k), "fFlL")) return false;
    }
    std::string body(t.substr(i, k - i));
    if (!whole) body = "0" + body;
    out = (t[0] == '-' ? "-" : "") + body;
    return true;
}

// The decoded content of a "..." literal using only \n \t \\ and \".
bool string_literal(std::string_view t, std::string& value) {
    // The size check keeps a single quote character from serving as both the opening and the
    // closing one.
    if (t.size() < 2 || t.front() != '"' || t.back() != '"') return false;
    const std::string_view inner = t.substr(1, t.size() - 2);
    value.clear();
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        // A bare quote inside means more than one literal, as in "a" "b", which is not joined but
        // refused. Refusing raw line breaks, with no escape for CR below, is what keeps CR out of
        // the value for script_string_literal.
        if (c == '"' || is_line_break(c)) return false;
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++i == inner.size()) return false;  // it would take the closing quote
        switch (inner[i]) {
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case '\\': value += '\\'; break;
        case '"': value += '"'; break;
        default: return false;
        }
    }
    return true;
}

// A script string literal for a decoded value, which holds no CR: the
// lexer reads back exactly these four escapes, and "{{" as one plain brace
// (a single one would open an interpolation).
std::string script_string_literal(std::string_view value) {
    // For example, the value a{b becomes "a{{b"; a closing brace is copied unchanged.
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
        case '{': out += "{{"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

// An object-like "#define NAME value" line: the name and the value without
// the blanks around it. The value may not hold a line break.
bool define_line(std::string_view line, std::string_view& symbol, std::string_view& value) {
    std::size_t i = 0;
    auto skip_space = [&] {
        const std::size_t from = i;
        while (i < line.size() && is_space_byte(line[i])) ++i;
        return i > from;
    };
    skip_space();
    if (i >= line.size() || line[i] != '#') return false;
    ++i;
    skip_space();
    // Blanks are allowed around the '#', so "  # define" is accepted too. `i` is at most the line
    // size here, so compare cannot throw.
    if (line.compare(i, 6, "define") != 0) return false;
    i += 6;
    // At least one blank must follow the word, or "#defined" would pass as a definition.
    if (!skip_space() || i >= line.size() || !c_ident_start(line[i])) return false;
    const std::size_t name = i;
    while (i < line.size() && c_ident_char(line[i])) ++i;
    symbol = line.substr(name, i - name);
    // In "#define F(x) 1" the name is followed by '(' instead of a blank, so function-like macros
    // are dropped here, as is a name with nothing after it.
    if (!skip_space()) return false;
    std::size_t end = line.size();
    while (end > i && is_space_byte(line[end - 1])) --end;
    value = line.substr(i, end - i);
    return !value.empty() && value.find_first_of("\r\n") == std::string_view::npos;
}

// `empty` is an item with no text, as after a trailing comma; `none` is text that fits neither
// form. The caller skips the first without effect, but the second stops its numbering.
enum class Enumerator { empty, none, bare, valued };

// An enumerator "NAME" or "NAME = value" after any leading [[attribute]].
Enumerator enumerator(std::string_view item, std::string_view& symbol, std::string_view& value) {
    std::size_t i = 0;
    while (i < item.size() && is_space_byte(item[i])) ++i;
    // The first ']' must be followed by another one, else nothing is skipped and the '[' makes the
    // item `none`. "[[x]] A = 3" gives the symbol "A" and the value "3".
    if (item.compare(i, 2, "[[") == 0) {
        const std::size_t close = item.find(']', i + 2);
        if (close != std::string_view::npos && close > i + 2 && close + 1 < item.size() && item[close + 1] == ']')
            i = close + 2;
    }
    while (i < item.size() && is_space_byte(item[i])) ++i;
    std::size_t end = item.size();
    while (end > i && is_space_byte(item[end - 1])) --end;
    item = item.substr(i, end - i);
    if (item.empty()) return Enumerator::empty;
    if (!c_ident_start(item[0])) return Enumerator::none;
    std::size_t k = 1;
    while (k < item.size() && c_ident_char(item[k])) ++k;
    symbol = item.substr(0, k);
    // The item is already trimmed, so a name that reaches the end is complete. "A B" and "A =" go
    // on and end as `none`.
    if (k == item.size()) return Enumerator::bare;
    while (k < item.size() && is_space_byte(item[k])) ++k;
    if (k >= item.size() || item[k] != '=') return Enumerator::none;
    ++k;
    while (k < item.size() && is_space_byte(item[k])) ++k;
    value = item.substr(k);
    if (value.empty() || value.find_first_of("\r\n") != std::string_view::npos) return Enumerator::none;
    return Enumerator::valued;
}

// The pattern is compiled on the first call and kept for the life of the program. Group 1 is the
// text between the braces, and the enum must end in ';', with an optional name before it.
const Regex& enum_pattern() {
    static const std::shared_ptr<const Regex> re = Regex::compile(
        R"(\benum(?:\s+class)?(?:\s+[A-Za-z_][A-Za-z0-9_]*)?\s*\{([^}]*)\}\s*(?:[A-Za-z_][A-Za-z0-9_]*)?\s*;)");
    return *re;
}

BindCConstant number_constant(std::string_view symbol, std::string_view prefix, std::string text) {
    BindCConstant c;
    c.symbol = std::string(symbol);
    c.name = bind_c_clear_of_lib(bind_c_zevo_identifier(std::string(prefix) + c.symbol, "c_const"));
    c.kind = "number";
    // `text` is copied here and moved on the next line; swapping the two would leave the literal
    // without its text.
    c.literal = text;
    c.value = std::move(text);
    return c;
}

}  // namespace

std::string bind_c_constant_text(std::string_view text) {
    std::string t = drop_one_line_comments(text);
    // A "//" comment counts only when no line break follows it.
    const std::size_t last_break = t.find_last_of("\r\n");
    const std::size_t line_comment = t.find("//", last_break == std::string::npos ? 0 : last_break + 1);
    if (line_comment != std::string::npos) t.erase(line_comment);
    t = trim_copy(t);
    // The outer pair is removed only when the next parenthesis after the first is the last
    // character: "(5)" becomes "5", while "(1)+(2)" stays whole. The size check leaves "()" alone.
    while (t.size() >= 3 && t.front() == '(' && t.back() == ')' &&
           t.find_first_of("()", 1) == t.size() - 1) {
        t = trim_copy(std::string_view(t).substr(1, t.size() - 2));
    }
    return t;
}

bool bind_c_numeric_constant_value(std::string_view text, std::string& out) {
    const std::string t = bind_c_constant_text(text);
    if (t.empty()) return false;
    // Each reader sets `out` only when it accepts the text, so `out` is unchanged when this
    // returns false.
    return hexadecimal(t, out) || decimal_integer(t, out) || decimal_fraction(t, out);
}

std::vector<BindCConstant> bind_c_parse_constants(std::string_view header_text, std::string_view prefix) {
    const std::string text = strip_block_comments(header_text, "");
    // `line`, `symbol` and `value` are views into `text`, so it must outlive the loop; the
    // constants hold their own copies.
    const std::string_view all = text;
    std::vector<BindCConstant> constants;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(start, end - start);
        // Moved on before the checks below, so that each `continue` goes to the next line. For a
        // last line without a break this passes the end and stops the loop.
        start = end + 1;
        std::size_t last = line.size();
        while (last > 0 && is_space_byte(line[last - 1])) --last;
        if (last > 0 && line[last - 1] == '\\') continue;  // a macro continued on the next line
        std::string_view symbol, value;
        if (!define_line(line, symbol, value)) continue;
        std::string number;
        if (bind_c_numeric_constant_value(value, number)) {
            constants.push_back(number_constant(symbol, prefix, std::move(number)));
            continue;
        }
        std::string decoded;
        // The value gets the same cleaning as a number, so a string in parentheses or with a
        // comment after it is accepted too.
        if (!string_literal(bind_c_constant_text(value), decoded)) continue;
        BindCConstant c;
        c.symbol = std::string(symbol);
        c.name = bind_c_clear_of_lib(bind_c_zevo_identifier(std::string(prefix) + c.symbol, "c_const"));
        c.kind = "string";
        // `literal` holds the escaped script form and `value` the decoded text. The literal has to
        // be built first, because `decoded` is moved from on the next line.
        c.literal = script_string_literal(decoded);
        c.value = std::move(decoded);
        constants.push_back(std::move(c));
    }
    return constants;
}

std::vector<BindCConstant> bind_c_parse_enum_constants(std::string_view header_text, std::string_view prefix) {
    const std::string s = strip_cpp_class_struct_bodies(strip_c_comments_and_directives(header_text));
    std::vector<BindCConstant> constants;
    for (RegexMatches m(enum_pattern(), s); m.next();) {
        // `next` is the number a bare enumerator takes, and `numbering` tells whether it is known.
        // In { A, B = 5, C, D = X, E, F = 0x10, G } the results are A 0, B 5, C 6, F 16 and G 17;
        // D cannot be read, and E is dropped because it depends on D.
        std::int64_t next = 0;
        bool numbering = true;
        for (const std::string& item : bind_c_split_params(m.group(1))) {
            std::string_view symbol, value_text;
            const Enumerator form = enumerator(item, symbol, value_text);
            if (form == Enumerator::empty) continue;
            std::int64_t v = next;
            bool gives = form == Enumerator::bare && numbering;
            if (form == Enumerator::valued) {
                std::string canonical;
                // A point means a fraction, which cannot be an enumerator's value.
                if (bind_c_numeric_constant_value(value_text, canonical) && canonical.find('.') == std::string::npos) {
                    const char* first = canonical.data();
                    const char* last = first + canonical.size();
                    const auto [ptr, ec] = std::from_chars(first, last, v);
                    // The canonical text may exceed the signed 64-bit range, since the readers
                    // allow more; such an enumerator is dropped instead of being given a wrong
                    // number.
                    gives = ec == std::errc() && ptr == last;
                }
            }
            // Bare enumerators after a dropped one would count from an unknown value, so they are
            // dropped too until an explicit value can be read.
            if (!gives) {
                numbering = false;
                continue;
            }
            constants.push_back(number_constant(symbol, prefix, std::to_string(v)));
            // Adding one to the maximum would overflow a signed number, so a bare enumerator that
            // follows gets no constant.
            if (v == std::numeric_limits<std::int64_t>::max()) {
                numbering = false;
            } else {
                next = v + 1;
                numbering = true;
            }
        }
    }
    return constants;
}

}  // namespace ZevoPkg
