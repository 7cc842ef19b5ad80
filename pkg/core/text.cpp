/*
 * Small byte-wise string helpers that do not depend on the locale and return counts, flags or new
 * strings, leaving their input unchanged.
 */
#include "core/text.h"

namespace ZevoPkg {

// At 0, "12.5x" gives 4, "12." gives 2 because a point counts only with a digit after it, and ".5"
// gives 0. A p past the end also gives 0.
std::size_t decimal_length(std::string_view text, std::size_t p) noexcept {
    const auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    std::size_t i = p;
    while (digit(i)) ++i;
    if (i == p) return 0;
    if (i < text.size() && text[i] == '.' && digit(i + 1)) {
        i += 2;
        while (digit(i)) ++i;
    }
    return i - p;
}

bool has_suffix(std::string_view text, std::string_view suffix) noexcept {
    // The size test comes first because the subtraction would otherwise wrap around.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string trim_copy(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_space_byte(text[begin])) ++begin;
    while (end > begin && is_space_byte(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string trim_ascii_ws(std::string_view text) {
    // The mark is dropped only at the very start; after a blank it stays.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return trim_copy(text);
}

std::string lowercase_copy(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string normalize_name(std::string_view name) {
    std::string out(name);
    // Replaces byte for byte, so "a- b" becomes "a__b".
    for (char& c : out)
        if (c == '-' || c == ' ') c = '_';
    return out;
}

}  // namespace ZevoPkg
