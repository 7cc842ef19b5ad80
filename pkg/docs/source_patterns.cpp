/*
 * Recognises single lines of source and small pieces of JSON text for the callers that collect
 * symbols. constant_declaration walks the line by hand and leaves the value to literal_value,
 * while opens_block drives the depth count of for_each_source_line. The functions share no
 * changing state and can be called in any order.
 */
#include "docs/source_patterns.h"

#include <charconv>
#include <memory>

#include "core/text.h"

namespace ZevoPkg {

namespace {

using RegexPtr = std::shared_ptr<const ZevoStd::Regex>;

bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool literal_value(std::string_view v) {
    if (v == "true" || v == "false" || v == "nil") return true;
    // The size test keeps a lone quote from serving as both ends. "a\"b" passes; "a"b" fails at
    // its bare inner quote.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        // An inner quote needs a backslash before it (not the opening quote).
        for (std::size_t i = 1; i + 1 < v.size(); ++i)
            if (v[i] == '"' && (i < 2 || v[i - 1] != '\\')) return false;
        return true;
    }
    std::size_t i = 0;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
    const std::size_t digits = i;
    while (i < v.size() && is_digit(v[i])) ++i;
    // Digits are required on both sides of a point: -3.25 is a literal, ".5" stops here and "3."
    // at the fraction test below.
    if (i == digits) return false;
    if (i < v.size() && v[i] == '.') {
        const std::size_t fraction = ++i;
        while (i < v.size() && is_digit(v[i])) ++i;
        if (i == fraction) return false;
    }
    return i == v.size();
}

}  // namespace

// In "retries is 3" the name ends at index 7 and the value starts at 11. name is a view into t and
// is left untouched on failure.
bool constant_declaration(std::string_view t, std::string_view& name) {
    if (t.empty() || !(is_word_byte(t[0]) && !is_digit(t[0]))) return false;
    std::size_t i = 1;
    while (i < t.size() && is_word_byte(t[i])) ++i;
    const std::size_t name_end = i;
    const std::size_t ws = i;
    while (i < t.size() && is_space_byte(t[i])) ++i;
    if (i == ws || t.substr(i, 2) != "is") return false;
    i += 2;
    const std::size_t ws2 = i;
    while (i < t.size() && is_space_byte(t[i])) ++i;
    // Refuses "x is" with no value, and "x island", where no blank follows the two letters.
    if (i == ws2 || i == t.size()) return false;
    std::string_view value = t.substr(i);
    // The value is matched by "." up to the end: no line break inside it.
    if (value.find_first_of("\r\n") != std::string_view::npos) return false;
    while (!value.empty() && is_space_byte(value.back())) value.remove_suffix(1);
    if (!literal_value(value)) return false;
    name = t.substr(0, name_end);
    return true;
}

const ZevoStd::Regex& kind_object_pattern() {
    static const RegexPtr re = ZevoStd::Regex::compile(R"re(\{[^{}]*"kind"\s*:\s*"((?:\\.|[^"])*)"[^{}]*\})re");
    return *re;
}

bool opens_block(std::string_view trimmed) {
    if (!has_suffix(trimmed, "do")) return false;
    // "undo" is refused for the n before its last two letters, "(x) do" is accepted.
    return trimmed.size() == 2 || !is_word_byte(trimmed[trimmed.size() - 3]);
}

// Parsing stops at the first character that is no digit, so "12.0" gives 12; 99999999999 is out of
// range and gives 0.
std::int32_t line_from_number_text(std::string_view number) {
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    return ec == std::errc() && ptr != number.data() ? value : 0;
}

}  // namespace ZevoPkg
