/*
 * Answers questions about one line of a text by scanning bytes outward from, or up to, a position.
 * Each lookup first cuts its line out with lsp_line_at and clamps the character to that line's
 * length, so a position past the end is harmless. The word lookups share word_span, which gives
 * offsets and leaves copying to its callers; the call lookup replays the line from its start and
 * keeps a stack of open parentheses. No state is kept between calls.
 */
#include "lsp/lsp_words.h"

#include <algorithm>
#include <vector>

namespace zevo::lsp {

namespace {

struct WordSpan {
    std::string_view line;
    std::size_t start = 0, end = 0;  // empty when start == end
};

// Grows a one-byte seed in both directions to the full identifier. A missing line, an empty line
// or a position touching no identifier leaves start and end at 0.
WordSpan word_span(std::string_view text, std::int32_t line, std::int32_t character) {
    WordSpan w;
    if (!lsp_line_at(text, line, w.line) || w.line.empty()) return w;
    const std::string_view l = w.line;
    const std::size_t n = l.size();
    std::size_t p = character <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(character), n);
    // With "foo(bar" and character 3, the byte there is "(", so p steps back to 2 and the span
    // becomes 0 to 3, "foo". The p == n test comes first because l[n] must not be read.
    if ((p == n || !lsp_identifier_byte(l[p])) && p > 0 && lsp_identifier_byte(l[p - 1])) --p;
    if (p == n || !lsp_identifier_byte(l[p])) return w;
    std::size_t s = p, e = p + 1;
    while (s > 0 && lsp_identifier_byte(l[s - 1])) --s;
    while (e < n && lsp_identifier_byte(l[e])) ++e;
    w.start = s;
    w.end = e;
    return w;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The called name before the "(" at open: the identifier run before it
// (blanks skipped), with one qualifier when a dot and another run precede.
std::string call_name(std::string_view prefix, std::size_t open) {
    std::size_t end = open;
    while (end > 0 && is_space(prefix[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && lsp_identifier_byte(prefix[start - 1])) --start;
    // A parenthesis that only groups, as in "(1 + 2)", has no identifier before it and yields an
    // empty name.
    if (start == end) return {};
    std::string name(prefix.substr(start, end - start));
    // For "a.b.c(" start is at "c", q stops at "b" and the result is "b.c"; further qualifiers are
    // dropped.
    if (start >= 2 && prefix[start - 1] == '.') {
        std::size_t q = start - 1;
        while (q > 0 && lsp_identifier_byte(prefix[q - 1])) --q;
        if (q < start - 1) return std::string(prefix.substr(q, start - 1 - q)) + "." + name;
    }
    return name;
}

}  // namespace

bool lsp_identifier_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool lsp_line_at(std::string_view text, std::int32_t line, std::string_view& out) {
    if (line < 0 || text.empty()) return false;
    std::size_t start = 0;
    // Hops over one line feed per preceding line, so the cost grows with the line number.
    for (std::int32_t i = 0; i < line; ++i) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) return false;
        start = lf + 1;
    }
    // A final line feed opens one empty last line.
    if (start == text.size()) {
        out = text.substr(start);
        return text.back() == '\n';
    }
    std::size_t lf = text.find('\n', start);
    out = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    return true;
}

std::string lsp_word_at(std::string_view text, std::int32_t line, std::int32_t character) {
    WordSpan w = word_span(text, line, character);
    return std::string(w.line.substr(w.start, w.end - w.start));
}

std::string lsp_hover_word(std::string_view text, std::int32_t line, std::int32_t character) {
    WordSpan w = word_span(text, line, character);
    if (w.start == w.end) return {};
    const std::string_view l = w.line;
    std::string word(l.substr(w.start, w.end - w.start));
    // The left side is tried first, so in "a.b.c" the middle word gives "a.b", not "b.c". A dot
    // with no identifier on its far side widens nothing.
    if (w.start > 0 && l[w.start - 1] == '.') {
        std::size_t q = w.start - 1;
        while (q > 0 && lsp_identifier_byte(l[q - 1])) --q;
        if (q < w.start - 1) return std::string(l.substr(q, w.start - 1 - q)) + "." + word;
    }
    if (w.end < l.size() && l[w.end] == '.') {
        std::size_t q = w.end + 1;
        while (q < l.size() && lsp_identifier_byte(l[q])) ++q;
        if (q > w.end + 1) return word + "." + std::string(l.substr(w.end + 1, q - w.end - 1));
    }
    return word;
}

bool lsp_enclosing_call(std::string_view text, std::int32_t line, std::int32_t character, LspCallInfo& out) {
    std::string_view l;
    if (!lsp_line_at(text, line, l)) return false;
    const std::string_view prefix =
        l.substr(0, character <= 0 ? 0 : std::min<std::size_t>(l.size(), static_cast<std::size_t>(character)));
    struct Open {
        std::string name;
        std::int32_t commas;
    };
    // One entry per open parenthesis, innermost last. Unnamed ones are pushed too, so that their
    // ")" pops them and not the call around them.
    std::vector<Open> calls;
    bool in_string = false;
    int braces = 0, brackets = 0;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = prefix[i];
        if (in_string) {
            // Skips the escaped byte, so a \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        // The rest is a comment; calls opened before it still count.
        if (c == '#') break;
        if (c == '"') in_string = true;
        else if (c == '[') ++brackets;
        else if (c == ']') brackets = std::max(0, brackets - 1);
        else if (c == '{') ++braces;
        else if (c == '}') braces = std::max(0, braces - 1);
        else if (braces > 0 || brackets > 0) continue;
        else if (c == '(') calls.push_back({call_name(prefix, i), 0});
        else if (c == ')') {
            if (!calls.empty()) calls.pop_back();
        } else if (c == ',') {
            if (!calls.empty()) ++calls.back().commas;
        }
    }
    // Only the innermost parenthesis decides: "f((1" gives false although f is still open.
    if (calls.empty() || calls.back().name.empty()) return false;
    out.callee = calls.back().name;
    out.active_parameter = calls.back().commas;
    return true;
}

}  // namespace zevo::lsp
