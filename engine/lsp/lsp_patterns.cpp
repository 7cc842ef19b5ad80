/*
 * Matches single lines against compiled patterns and, beside that, answers a few fixed questions
 * about a line by looking at its bytes alone, with no regular expression.
 */
#include "lsp/lsp_patterns.h"

#include <string>

namespace zevo::lsp {

// The group keeps an alternation inside both anchors: a|b becomes ^(?:a|b)$, while a bare ^a|b$
// would also accept ax.
LinePattern::LinePattern(std::string_view pattern)
    : search_(ZevoStd::Regex::compile(pattern)),
      whole_(ZevoStd::Regex::compile("^(?:" + std::string(pattern) + ")$")) {}

bool LinePattern::found(std::string_view subject) const {
    return found(subject, [](const ZevoStd::RegexMatches&) {});
}

bool LinePattern::whole(std::string_view subject) const {
    return whole(subject, [](const ZevoStd::RegexMatches&) {});
}

namespace {
bool word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

namespace {
bool space_byte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

std::string_view lsp_trim_view(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && space_byte(text[b])) ++b;
    while (e > b && space_byte(text[e - 1])) --e;
    return text.substr(b, e - b);
}

bool lsp_ends_with_do(std::string_view trimmed) {
    const std::size_t n = trimmed.size();
    // A bare "do" is settled by n == 2 before index n - 3 could wrap below zero. "x do" passes,
    // "undo" fails on its n.
    return n >= 2 && trimmed[n - 2] == 'd' && trimmed[n - 1] == 'o' && (n == 2 || !word_byte(trimmed[n - 3]));
}

bool lsp_may_end_in_literal(std::string_view trimmed) {
    if (trimmed.empty()) return false;
    const char c = trimmed.back();
    // Only a filter: "x is y" is ruled out, but "x is name" passes on its e, so true proves no
    // literal.
    return (c >= '0' && c <= '9') || c == '"' || c == 'e' || c == 'l';
}

bool lsp_contains_word(std::string_view text, std::string_view word) {
    if (word.empty()) return false;
    // Stepping by one byte keeps overlapping candidates: for a-a in xa-a-a, offset 1 fails on the
    // x and offset 3 matches.
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        bool left = at == 0 || !word_byte(text[at - 1]);
        std::size_t end = at + word.size();
        bool right = end == text.size() || !word_byte(text[end]);
        // A word made of word bytes needs both boundaries.
        if (left && right) return true;
    }
    return false;
}

}  // namespace zevo::lsp
