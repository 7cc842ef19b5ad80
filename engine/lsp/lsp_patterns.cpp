#include "lsp/lsp_patterns.h"

#include <string>

namespace zevo::lsp {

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

bool lsp_contains_word(std::string_view text, std::string_view word) {
    if (word.empty()) return false;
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
