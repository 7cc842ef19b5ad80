/*
 * Turns a document's text into the integer array of a semantic tokens answer in one pass, line by
 * line. The scanner sorts runs of bytes into token types, a UnitCursor made afresh for each line
 * turns their byte offsets into UTF-16 units, and one TokenWriter appends them as deltas to the
 * token before. Tokens must therefore be emitted top to bottom and left to right. No token spans
 * two lines: a string left open ends with its line, and the next line starts with no carried
 * state.
 */
#include "lsp/lsp_semantic_tokens.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace zevo::lsp {

namespace {

// The values are indexes into the tokenTypes legend of kCapabilities in lsp_server.cpp, so the two
// orders must change together. kNone is never sent; it means that no declared name is awaited.
enum TokenType { kKeyword = 0, kFunction = 1, kClass = 2, kEnum = 3, kStruct = 4, kVariable = 5, kNumber = 6,
                 kString = 7, kComment = 8, kOperator = 9, kNone = -1 };

constexpr std::string_view kKeywords[] = {
    "is",   "if",    "elif",   "else",     "then",   "while",  "for",    "foreach", "in",   "repeat", "do",
    "end",  "func",  "class",  "struct",   "enum",   "when",   "try",    "catch",   "break", "continue",
    "return", "use", "import", "global",   "true",   "false",  "nil",    "and",     "or",   "not",    "new",
};

bool space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Bytes from 0x80 up belong to none of these four classes, so outside strings and comments they
// get no token.
bool punct(unsigned char c) { return c >= 0x21 && c <= 0x7E && !digit(c) && !letter(c); }

// The type for the name that follows the keyword. Every other keyword gives kNone, which also
// cancels a wait begun by an earlier one.
int declared_type(std::string_view keyword) {
    if (keyword == "func") return kFunction;
    if (keyword == "class") return kClass;
    if (keyword == "enum") return kEnum;
    if (keyword == "struct") return kStruct;
    return kNone;
}

// Byte offsets of one line to UTF-16 units, for offsets that only grow.
class UnitCursor {
public:
    explicit UnitCursor(std::string_view line)
        : line_(line), ascii_(std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {}

    // Goes on from where the last call stopped, so a whole line costs one walk; an offset smaller
    // than the last would still return the larger count. In the line "é" x the x is at byte 5 but
    // unit 4, as é takes two bytes and one unit.
    std::uint32_t units(std::size_t bytes) {
        if (ascii_) return static_cast<std::uint32_t>(bytes);
        while (byte_ < bytes && byte_ < line_.size()) {
            const unsigned char c = static_cast<unsigned char>(line_[byte_]);
            std::size_t width = 1;
            std::uint32_t n = 1;
            auto cont = [&](std::size_t k) {
                return byte_ + k < line_.size() && (static_cast<unsigned char>(line_[byte_ + k]) & 0xC0) == 0x80;
            };
            // A lead byte counts as a sequence only when its continuation bytes follow within the
            // line. Otherwise it passes as one byte and one unit, so the walk advances on
            // malformed text too. Four-byte sequences need a surrogate pair in UTF-16, hence two
            // units.
            if (c >= 0xC2 && c < 0xE0 && cont(1)) width = 2;
            else if (c >= 0xE0 && c < 0xF0 && cont(1) && cont(2)) width = 3;
            else if (c >= 0xF0 && c < 0xF5 && cont(1) && cont(2) && cont(3)) width = 4, n = 2;
            byte_ += width;
            units_ += n;
        }
        return units_;
    }

private:
    std::string_view line_;
    bool ascii_;
    std::size_t byte_ = 0;
    std::uint32_t units_ = 0;
};

class TokenWriter {
public:
    explicit TokenWriter(std::size_t text_size) {
        out_.reserve(16 + text_size * 3);
        out_ = "{\"data\":[";
    }

    void add(std::uint32_t line, std::uint32_t start, std::uint32_t length, int type, int modifiers) {
        std::uint32_t line_delta = any_ ? line - prev_line_ : line;
        std::uint32_t start_delta = any_ && line == prev_line_ ? start - prev_start_ : start;
        number(line_delta, !any_);
        number(start_delta, false);
        number(length, false);
        number(static_cast<std::uint32_t>(type), false);
        number(static_cast<std::uint32_t>(modifiers), false);
        any_ = true;
        prev_line_ = line;
        prev_start_ = start;
    }

    std::string finish() {
        out_ += "]}";
        // Hands the buffer over, so the writer must not be used afterwards.
        return std::move(out_);
    }

private:
    void number(std::uint32_t v, bool first) {
        if (!first) out_ += ',';
        // A 32-bit value has at most ten digits, so the conversion cannot run out of room.
        char buf[16];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
    }

    std::string out_;
    bool any_ = false;
    std::uint32_t prev_line_ = 0, prev_start_ = 0;
};

}  // namespace

std::string lsp_semantic_tokens(std::string_view text, const std::vector<std::string>& sorted_names) {
    TokenWriter tokens(text.size());
    std::uint32_t number = 0;
    std::size_t line_start = 0;
    while (line_start < text.size()) {
        std::size_t lf = text.find('\n', line_start);
        std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
        const std::string_view line = text.substr(line_start, stop - line_start);
        const std::size_t n = line.size();
        UnitCursor units(line);
        auto emit = [&](std::size_t from, std::size_t to, int type, int modifiers) {
            // Two statements, because the cursor must see from before to, and the evaluation order
            // of call arguments is not fixed.
            std::uint32_t a = units.units(from);
            std::uint32_t b = units.units(to);
            tokens.add(number, a, b - a, type, modifiers);
        };
        // The type awaited by the next name after a declaring keyword. Spaces leave it standing,
        // anything else uses it up, replaces it or clears it: in func area(x), area takes
        // kFunction and x is judged on its own.
        int pending = kNone;
        std::size_t p = 0;
        while (p < n) {
            const unsigned char c = static_cast<unsigned char>(line[p]);
            if (space(c)) {
                ++p;
                continue;
            }
            if (c == '#') {
                emit(p, n, kComment, 0);
                break;
            }
            if (c == '"') {
                std::size_t q = p + 1;
                while (q < n && line[q] != '"') q += line[q] == '\\' ? 2 : 1;
                // A backslash skips the byte after it, which can carry q one past the end; this
                // brings it back to n, or steps over the closing quote.
                q = q < n ? q + 1 : n;
                emit(p, q, kString, 0);
                pending = kNone;
                p = q;
                continue;
            }
            if (digit(c)) {
                std::size_t q = p + 1;
                while (q < n) {
                    const unsigned char d = static_cast<unsigned char>(line[q]);
                    // Takes in letters, dots and underscores, so 0x1F, 1.5 and 1_000 are one token
                    // each. The spelling is not validated.
                    if (!letter(d) && !digit(d) && d != '.' && d != '_') break;
                    ++q;
                }
                emit(p, q, kNumber, 0);
                pending = kNone;
                p = q;
                continue;
            }
            if (letter(c) || c == '_') {
                std::size_t q = p + 1;
                while (q < n) {
                    const unsigned char d = static_cast<unsigned char>(line[q]);
                    if (!letter(d) && !digit(d) && d != '_') break;
                    ++q;
                }
                const std::string_view word = line.substr(p, q - p);
                if (std::find(std::begin(kKeywords), std::end(kKeywords), word) != std::end(kKeywords)) {
                    emit(p, q, kKeyword, 0);
                    pending = declared_type(word);
                } else if (pending != kNone) {
                    // 3 sets bits 0 and 1, the legend's declaration and definition modifiers.
                    emit(p, q, pending, 3);
                    pending = kNone;
                } else {
                    // Looks ahead with r and leaves p alone, so the parenthesis is still scanned
                    // as an operator of its own.
                    std::size_t r = q;
                    while (r < n && space(static_cast<unsigned char>(line[r]))) ++r;
                    bool call = r < n && line[r] == '(';
                    // Reached only when no parenthesis follows, as a call is coloured as a
                    // function whatever its name. The binary search relies on the byte-wise order
                    // of sorted_names.
                    bool builtin = !call && std::binary_search(sorted_names.begin(), sorted_names.end(), word,
                                                               [](std::string_view a, std::string_view b) { return a < b; });
                    emit(p, q, call || builtin ? kFunction : kVariable, 0);
                }
                p = q;
                continue;
            }
            if (punct(c)) emit(p, p + 1, kOperator, 0);
            pending = kNone;
            ++p;
        }
        ++number;
        // Ends a text whose last line has no line feed; after a final line feed the outer
        // condition ends the loop.
        if (lf == std::string_view::npos) break;
        line_start = lf + 1;
    }
    return tokens.finish();
}

}  // namespace zevo::lsp
