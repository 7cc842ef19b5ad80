/*
 * Parses the pieces of a .env line without keeping any state. env_parse_value trims the raw text
 * and lets its first character choose the double-quoted, single-quoted or unquoted reading. Both
 * quoted readers pass what follows the closing quote to check_after_quote.
 */
#include "stdlib/host/env_text.h"

#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

constexpr bool is_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

[[noreturn, gnu::cold, gnu::noinline]] void fail(const char* self, const char* what, int line) {
    throw JitThrow(std::string(self) + "(): " + what, line);
}

// What follows a closing quote may only be white space and a comment.
void check_after_quote(const char* self, const std::string& text, std::size_t after, int line) {
    const std::string rest = env_trim_ascii(text.substr(after));
    if (!rest.empty() && rest[0] != '#') fail(self, "unexpected text after quoted value", line);
}

std::string double_quoted(const char* self, const std::string& text, int line) {
    std::string out;
    // Starts at 1 to skip the opening quote, which the caller has already seen.
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            check_after_quote(self, text, i + 1, line);
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // Stepping onto the escaped character here keeps an escaped quote away from the closing
        // test above.
        if (++i == text.size()) fail(self, "unfinished escape in quoted value", line);
        switch (text[i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        // Handles \" and \\, and for any other character just drops the backslash: \q gives q.
        default: out += text[i]; break;
        }
    }
    fail(self, "unterminated quoted value", line);
}

std::string single_quoted(const char* self, const std::string& text, int line) {
    // A backslash has no meaning here, so the next single quote always closes the value.
    const std::size_t close = text.find('\'', 1);
    if (close == std::string::npos) fail(self, "unterminated quoted value", line);
    check_after_quote(self, text, close + 1, line);
    // For 'ab' close is 3, giving two characters from index 1.
    return text.substr(1, close - 1);
}

}  // namespace

std::string env_trim_ascii(std::string text) {
    std::size_t end = text.size();
    while (end > 0 && is_space(text[end - 1])) --end;
    std::size_t start = 0;
    while (start < end && is_space(text[start])) ++start;
    // Text of white space alone leaves both start and end at 0 and gives an empty string.
    return text.substr(start, end - start);
}

bool env_valid_name(const std::string& name) {
    if (name.empty() || !(is_letter(name[0]) || name[0] == '_')) return false;
    for (char c : name) {
        if (!(is_letter(c) || is_digit(c) || c == '_')) return false;
    }
    return true;
}

std::string env_parse_value(const char* self, std::string raw, int line) {
    const std::string text = env_trim_ascii(std::move(raw));
    if (text.empty()) return text;
    if (text[0] == '"') return double_quoted(self, text, line);
    if (text[0] == '\'') return single_quoted(self, text, line);
    // The loop below starts at 1 because it looks one character back, so a leading '#' is handled
    // here.
    if (text[0] == '#') return "";
    std::size_t end = text.size();
    for (std::size_t i = 1; i < text.size(); ++i) {
        // Only a '#' after white space starts a comment: a#b stays whole, while "a #b" gives a.
        if (text[i] == '#' && is_space(text[i - 1])) {
            end = i;
            break;
        }
    }
    return env_trim_ascii(text.substr(0, end));
}

}  // namespace ZevoStd
