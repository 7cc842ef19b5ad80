/*
 * Reduces header text to plain declarations and turns C names into names a script can use.
 * Comments and directives are to be removed before class bodies, since the brace matching reads
 * each brace as code. The comma splitter and the name mapping then work on the small pieces a
 * caller has cut out. The functions keep no state between calls; the only remembered positions
 * live in NextByte objects local to one scan.
 */
#include "docs/bind_c_text.h"

#include <algorithm>
#include <array>

#include "core/text.h"

namespace ZevoPkg {

namespace {

// Entries are lower case and matched exactly, so a caller lower-cases the word first; _Bool is
// found as "_bool".
constexpr std::array<std::string_view, 23> kTypeWords = {
    "const",   "char",    "double",   "float",    "void",    "int",      "long",    "short",
    "signed",  "unsigned", "size_t",  "ssize_t",  "std::size_t", "bool", "_bool",   "int8_t",
    "uint8_t", "int16_t", "uint16_t", "int32_t",  "uint32_t", "int64_t", "uint64_t"};

// "lib" is not reserved by the language and is missing here; bind_c_clear_of_lib deals with it
// separately.
constexpr std::array<std::string_view, 29> kReservedWords = {
    "and", "as",   "break", "catch",  "class", "continue", "do",   "elif", "else", "end",
    "false", "for", "func", "if",     "import", "in",      "is",   "nil",  "not",  "or",
    "repeat", "return", "super", "then", "this", "throw",   "true", "try",  "while"};

// The first position at or after `from` holding `c`, remembered between
// calls whose `from` only grows, so repeated look-ups cost one pass in all.
class NextByte {
public:
    // Only a view is kept, so the text must outlive the object.
    NextByte(std::string_view text, char c) : text_(text), c_(c) {}
    std::size_t at_or_after(std::size_t from) {
        // A remembered position stays right as long as it is not behind `from`: a ';' found at 40
        // answers every request up to 40 without a new search.
        if (!exhausted_ && (!valid_ || pos_ < from)) {
            pos_ = text_.find(c_, from);
            valid_ = true;
            // Once a search finds nothing, no later start can find anything either, so the text is
            // not searched again.
            exhausted_ = pos_ == std::string_view::npos;
        }
        return pos_;
    }

private:
    std::string_view text_;
    char c_;
    std::size_t pos_ = 0;
    bool valid_ = false;
    bool exhausted_ = false;
};

bool keyword_at(std::string_view text, std::size_t i, std::string_view keyword) {
    if (text.compare(i, keyword.size(), keyword) != 0) return false;
    // Both neighbours are checked, so "subclass" and "class_id" do not count as the keyword
    // "class".
    if (i > 0 && c_ident_char(text[i - 1])) return false;
    const std::size_t after = i + keyword.size();
    return after >= text.size() || !c_ident_char(text[after]);
}

}  // namespace

std::string strip_block_comments(std::string_view text, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find("/*", i);
        if (open == std::string_view::npos) break;
        // The closing star may not be the opening one: "/*/" is no comment.
        const std::size_t close = text.find("*/", open + 2);
        if (close == std::string_view::npos) break;  // nor is any later "/*"
        out.append(text, i, open - i);
        out.append(replacement);
        i = close + 2;
    }
    // Copies the tail after the last comment, or the whole text when there was none.
    out.append(text, i, std::string_view::npos);
    return out;
}

std::string strip_c_comments_and_directives(std::string_view text) {
    const std::string no_blocks = strip_block_comments(text, " ");
    std::string no_lines;
    no_lines.reserve(no_blocks.size());
    for (std::size_t i = 0; i < no_blocks.size();) {
        const std::size_t open = no_blocks.find("//", i);
        if (open == std::string::npos) {
            no_lines.append(no_blocks, i, std::string::npos);
            break;
        }
        no_lines.append(no_blocks, i, open - i);
        no_lines += ' ';
        // Scanning resumes at the line end itself, not after it, so the line break is kept and the
        // next line stays separate.
        i = no_blocks.find_first_of("\r\n", open + 2);
        if (i == std::string::npos) break;
    }

    std::string out;
    out.reserve(no_lines.size() + 1);
    const std::string_view all = no_lines;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(start, end - start);
        std::size_t first = 0;
        while (first < line.size() && is_space_byte(line[first])) ++first;
        if (first == line.size() || line[first] != '#') {
            out.append(line);
            out += '\n';
        }
        // For a last line without LF this steps one past the end, which ends the loop; that line
        // still got its LF above, hence the extra byte reserved.
        start = end + 1;
    }
    return out;
}

std::string strip_cpp_class_struct_bodies(std::string_view text) {
    static constexpr std::string_view kKeywords[] = {"class", "struct"};
    std::string out;
    out.reserve(text.size());
    // Both keywords can share these two because the start position only grows as i moves forward.
    NextByte next_brace(text, '{'), next_semicolon(text, ';');
    std::size_t i = 0;
    while (i < text.size()) {
        // npos means that nothing is removed at this position and the byte is copied.
        std::size_t stop = std::string_view::npos;
        for (std::string_view keyword : kKeywords) {
            if (!keyword_at(text, i, keyword)) continue;
            const std::size_t after = i + keyword.size();
            const std::size_t brace = next_brace.at_or_after(after);
            const std::size_t semicolon = next_semicolon.at_or_after(after);
            // A ';' ahead of the next '{' means a forward declaration or a variable, so the text
            // stays and a later brace is not mistaken for its body.
            if (brace == std::string_view::npos || semicolon < brace) continue;
            int depth = 0;
            // A body whose braces never balance takes everything up to the end of the text with
            // it.
            stop = text.size();
            for (std::size_t k = brace; k < text.size(); ++k) {
                if (text[k] == '{') {
                    ++depth;
                } else if (text[k] == '}' && --depth == 0) {
                    // Going on to the ';' also removes declarators after the brace, as in "}
                    // Point;". Inner braces only change the depth, so a nested struct does not end
                    // the outer one.
                    const std::size_t end = text.find(';', k + 1);
                    stop = end == std::string_view::npos ? text.size() : end + 1;
                    break;
                }
            }
            break;
        }
        if (stop == std::string_view::npos) {
            out += text[i++];
        } else {
            // The line break keeps the declarations on both sides from running together.
            out += '\n';
            i = stop;
        }
    }
    return out;
}

std::vector<std::string> bind_c_split_params(std::string_view text) {
    std::vector<std::string> pieces;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            // A stray closing bracket does not push the depth below zero, which would stop later
            // commas from splitting.
            if (depth > 0) --depth;
        } else if (c == ',' && depth == 0) {
            pieces.push_back(trim_copy(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    std::string last = trim_copy(text.substr(start));
    // An empty list gives no pieces at all. "int a, int (*cb)(int, int)" gives two, since the
    // inner comma stands at depth 1.
    if (!last.empty()) pieces.push_back(std::move(last));
    return pieces;
}

std::string bind_c_zevo_identifier(std::string_view text, std::string_view fallback) {
    std::string out(text.empty() ? fallback : text);
    for (char& c : out) {
        if (!c_ident_char(c)) c = '_';
    }
    // For example "3d" with the fallback "a0" becomes "a0_3d".
    if (out.empty() || !c_ident_start(out[0])) out = std::string(fallback) + "_" + out;
    // The reserved-word test comes last so that it sees the finished name, including one taken
    // from the fallback.
    if (bind_c_reserved_zevo_word(out)) out = "c_" + out;
    return out;
}

bool bind_c_type_word(std::string_view word) {
    return std::find(kTypeWords.begin(), kTypeWords.end(), word) != kTypeWords.end();
}

bool bind_c_reserved_zevo_word(std::string_view word) {
    return std::find(kReservedWords.begin(), kReservedWords.end(), word) != kReservedWords.end();
}

}  // namespace ZevoPkg
