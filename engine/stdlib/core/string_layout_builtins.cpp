// Padding, repetition, lines, words and chunks. Padding and chunks count
// characters by utf8_boundaries; everything else works on bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/text_math_builtins.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The C locale's white-space class.
constexpr bool is_c_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Continuation bytes have the bits 10xxxxxx, 0x80 to 0xBF.
constexpr bool is_continuation(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

void push_piece(GCArray* out, std::string_view piece) { out->elements.push_back(Value::string_copy(piece)); }

// End of the character starting at i (see utf8_boundaries).
std::size_t char_end(std::string_view s, std::size_t i) noexcept {
    auto lead = static_cast<unsigned char>(s[i]);
    // The lead byte fixes the length: 0xC3 opens a two-byte character, while a stray continuation
    // byte or 0xF8 and above gives 0.
    std::size_t len = lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 0;
    // A bad lead or a character cut off by the end of the text counts as one byte, so the result
    // is always past i and the loops that step with it end.
    if (len < 2 || i + len > s.size()) return i + 1;
    // One wrong byte makes the lead stand alone: E2 82 41 is read as three characters of one byte
    // each.
    for (std::size_t k = 1; k < len; ++k)
        if (!is_continuation(static_cast<unsigned char>(s[i + k]))) return i + 1;
    return i + len;
}

// Equals utf8_boundaries(s).size() - 1 without building the vector.
std::size_t char_count(std::string_view s) noexcept {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i = char_end(s, i)) ++n;
    return n;
}

// Both sides start the fill at its first character: "7" padded to width 6 with "ab" is "ababa7" on
// the left and "7ababa" on the right.
Value pad(const char* name, bool left, const Value* args, int argc, int line) {
    need_args(name, argc, 2, 3, line);
    std::string_view text = need_str_ref(name, args[0], 0, line);
    const auto width = static_cast<std::uint64_t>(need_nonnegative_count(name, args[1], 1, line));
    std::string_view fill = " ";
    if (argc == 3) fill = need_str_ref(name, args[2], 2, line);
    // An empty fill would make f zero and the divisions below undefined.
    if (fill.empty()) throw JitThrow(std::string(name) + "(): fill must not be empty", line);
    const std::uint64_t count = char_count(text);
    // Text already wide enough comes back whole, not cut, and the subtraction below cannot wrap.
    if (count >= width) return Value::string(std::string(text));
    std::uint64_t needed = width - count;
    // fb[k] is the byte length of the first k fill characters, which lets a partial fill end
    // between characters.
    std::vector<std::uint64_t> fb = utf8_boundaries(fill);
    const std::uint64_t f = fb.size() - 1;
    // Whole fills, then a part of one: refused before anything is built
    // when that passes the largest string a builtin makes.
    const std::uint64_t whole = needed / f;
    // Dividing the room left avoids a product that could overflow, and the first test keeps the
    // subtraction from wrapping.
    if (text.size() > kMaxBuiltStringBytes || whole > (kMaxBuiltStringBytes - text.size()) / fill.size())
        fail_result_too_large(name, line);
    std::string out;
    out.reserve(whole * fill.size() + fb[needed % f] + text.size());
    if (!left) out.append(text);
    for (; needed >= f; needed -= f) out.append(fill);
    if (needed > 0) out.append(fill.substr(0, fb[needed]));
    if (left) out.append(text);
    return Value::string(std::move(out));
}

// The padding rows carry no bounds because pad checks argc itself. The functions are defined
// below, outside the unnamed namespace, so this table relies on their earlier declarations.
constexpr BuiltinEntry kEntries[] = {
    named<"string_pad_left", b_string_pad_left>("string_pad_left(text, width, [fill])",
        "Pads text on the left to a character width."),
    named<"string_pad_right", b_string_pad_right>("string_pad_right(text, width, [fill])",
        "Pads text on the right to a character width."),
    named<"string_repeat", b_string_repeat, 2, 2>("string_repeat(text, count)",
        "Returns text repeated count times."),
    named<"string_lines", b_string_lines, 1, 1>("string_lines(text)",
        "Splits text into lines without their line breaks."),
    named<"string_words", b_string_words, 1, 1>("string_words(text)",
        "Splits text into words separated by whitespace."),
    named<"text_chunks", b_text_chunks, 1, 3>("text_chunks(text, [max_chars], [overlap])",
        "Splits text into UTF-8-safe character chunks for RAG."),
    alias<"text_chunk", "text_chunks", b_text_chunks, 1, 3>(),
};

}  // namespace

// Offsets of the character starts, then the text's size: "aé" gives 0, 1, 3 and empty text just 0.
// Character k spans out[k] to out[k + 1], so there is one more entry than characters.
std::vector<std::uint64_t> utf8_boundaries(std::string_view s) {
    std::vector<std::uint64_t> out;
    out.reserve(s.size() + 1);
    out.push_back(0);
    for (std::size_t i = 0; i < s.size();) {
        i = char_end(s, i);
        out.push_back(i);
    }
    return out;
}

Value b_string_pad_left(const char* self, const Value* args, int argc, int line) {
    return pad(self, true, args, argc, line);
}

Value b_string_pad_right(const char* self, const Value* args, int argc, int line) {
    return pad(self, false, args, argc, line);
}

Value b_string_repeat(const char* self, const Value* args, int, int line) {
    std::string_view text = need_str_ref(self, args[0], 0, line);
    const auto count = static_cast<std::uint64_t>(need_nonnegative_count(self, args[1], 1, line));
    std::string out;
    // Returning here also keeps the division below from dividing by zero.
    if (text.empty()) return Value::string(std::move(out));
    // Checked by division, since count * text.size() could overflow before it was compared.
    if (count > kMaxBuiltStringBytes / text.size()) fail_result_too_large(self, line);
    out.reserve(count * text.size());
    for (std::uint64_t i = 0; i < count; ++i) out.append(text);
    return Value::string(std::move(out));
}

// "\n", "\r" and "\r\n" each end one line, and blank lines are kept: "a\r\n\nb" gives "a", "" and
// "b".
Value b_string_lines(const char* self, const Value* args, int, int line) {
    std::string_view s = need_str_ref(self, args[0], 0, line);
    GCArray* out = GC::allocate<GCArray>();
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\n' && s[i] != '\r') continue;
        push_piece(out, s.substr(start, i - start));
        // Steps over the "\n" of a pair, which would otherwise add an empty line.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // A break at the very end opens no further line, so "a\n" gives just "a", where b_split on
    // "\n" would add an empty piece.
    if (start < s.size()) push_piece(out, s.substr(start));
    return Value::object(out);
}

Value b_string_words(const char* self, const Value* args, int, int line) {
    std::string_view s = need_str_ref(self, args[0], 0, line);
    GCArray* out = GC::allocate<GCArray>();
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_c_space(s[i])) ++i;
        std::size_t b = i;
        while (i < s.size() && !is_c_space(s[i])) ++i;
        // After trailing white space b equals i, and no empty word is pushed.
        if (i > b) push_piece(out, s.substr(b, i - b));
    }
    return Value::object(out);
}

Value b_text_chunks(const char* self, const Value* args, int argc, int line) {
    std::string_view text = need_str_ref(self, args[0], 0, line);
    std::int64_t max_chars = 800;
    std::int64_t overlap = 0;
    if (argc >= 2) max_chars = need_positive_count(self, args[1], 1, line);
    if (argc >= 3) overlap = need_nonnegative_count(self, args[2], 2, line);
    // Keeps step at 1 or more; otherwise start would never move forward. With one argument the
    // defaults already satisfy this.
    if (argc >= 2 && overlap >= max_chars) {
        throw JitThrow(std::string(self) + "(): overlap must be smaller than max_chars", line);
    }
    GCArray* out = GC::allocate<GCArray>();
    if (text.empty()) return Value::object(out);
    std::vector<std::uint64_t> b = utf8_boundaries(text);
    const auto n = static_cast<std::int64_t>(b.size() - 1);
    const std::int64_t step = max_chars - overlap;
    // The window moves by step characters and b turns its ends into byte offsets: 10 characters
    // with max_chars 4 and overlap 1 give 0-4, 3-7 and 6-10.
    for (std::int64_t start = 0, end = max_chars;; start += step, end += step) {
        if (start >= n) break;
        std::int64_t cut = end < n ? end : n;
        push_piece(out, text.substr(b[start], b[cut] - b[start]));
        // Stops once a chunk reaches the end; going on in that example would add 9-10, which the
        // last chunk already holds.
        if (end >= n) break;
    }
    return Value::object(out);
}

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> string_layout_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
