// Byte-wise string builtins: trimming, case mapping, splitting and joining,
// replacing, substrings and searches. Offsets and lengths count bytes.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/core/number_casts.h"
#include "stdlib/core/text_math_builtins.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Four bytes only: vertical tab and form feed stay, unlike is_c_space in
// string_layout_builtins.cpp, which splits words on them too.
constexpr bool is_trim_byte(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void push_piece(GCArray* out, std::string_view piece) { out->elements.push_back(Value::string_copy(piece)); }

// Shifts the 26 letters from kFrom onwards to those from kTo onwards: with 'A' and 'a', 'C'
// becomes 67 - 65 + 97 = 99, 'c'. Every other byte is kept, so the bytes of a multibyte UTF-8
// character pass through unchanged and accented letters are not mapped.
template <char kFrom, char kTo>
Value map_case(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 1, 1, line);
    std::string s = need_str(name, args[0], 0, line);
    for (char& c : s)
        if (c >= kFrom && c <= static_cast<char>(kFrom + 25)) c = static_cast<char>(c - kFrom + kTo);
    return Value::string(std::move(s));
}

Value b_trim(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 1, 1, line);
    std::string_view s = need_str_ref(self, args[0], 0, line);
    // b and e close in from both ends. Blank text moves b up to e, so the second loop does not run
    // and the result is empty.
    std::size_t b = 0, e = s.size();
    while (b < e && is_trim_byte(s[b])) ++b;
    while (e > b && is_trim_byte(s[e - 1])) --e;
    return Value::string_copy(s.substr(b, e - b));
}

Value b_lower(const char* self, const Value* args, int argc, int line) {
    return map_case<'A', 'a'>(self, args, argc, line);
}
Value b_upper(const char* self, const Value* args, int argc, int line) {
    return map_case<'a', 'A'>(self, args, argc, line);
}

// A non-empty separator found n times gives n + 1 pieces, empty ones included: "a,,b" on "," gives
// "a", "" and "b", and empty text gives one empty piece.
Value b_split(const char* self, const Value* args, int, int line) {
    std::string_view text = need_str_ref(self, args[0], 0, line);
    std::string_view sep = need_str_ref(self, args[1], 1, line);
    GCArray* out = GC::allocate<GCArray>();
    // An empty separator would match everywhere without moving pos forward, so it gets its own
    // meaning: one piece per byte, which cuts a multibyte character apart. Empty text gives an
    // empty array here.
    if (sep.empty()) {
        out->elements.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) push_piece(out, text.substr(i, 1));
        return Value::object(out);
    }
    // Counted first, so the result array is sized once.
    std::size_t pieces = 1;
    // Steps past each hit just as the loop below does, so both see the same hits: "aaa" on "aa"
    // matches at 0, resumes at 2 and yields "" and "a".
    for (std::size_t p = text.find(sep); p != std::string_view::npos; p = text.find(sep, p + sep.size())) ++pieces;
    out->elements.reserve(pieces);
    std::size_t pos = 0;
    for (std::size_t p; (p = text.find(sep, pos)) != std::string_view::npos; pos = p + sep.size())
        push_piece(out, text.substr(pos, p - pos));
    // The tail is pushed even when empty, so "a," gives "a" and "".
    push_piece(out, text.substr(pos));
    return Value::object(out);
}

Value b_join(const char* self, const Value* args, int, int line) {
    const GCArray* arr = need_arr(self, args[0], 0, line);
    std::string_view sep = need_str_ref(self, args[1], 1, line);
    // Strings are measured first so the text is sized once; other values
    // grow it as they are written.
    std::size_t size = arr->elements.empty() ? 0 : sep.size() * (arr->elements.size() - 1);
    // The size is only a reservation: "ab", 7 and "c" joined with ", " measure 2 * 2 + 2 + 1 + 1 =
    // 8 bytes. The empty-array case above keeps the element count minus one from wrapping.
    for (Value e : arr->elements) size += e.is_str() ? e.as_string()->str.size() : 1;
    std::string out;
    out.reserve(size);
    bool first = true;
    for (Value e : arr->elements) {
        if (!first) out.append(sep);
        first = false;
        if (e.is_str())
            out.append(e.as_string()->str);
        else
            e.append_to(out);
    }
    return Value::string(std::move(out));
}

Value b_replace(const char* self, const Value* args, int, int line) {
    std::string_view text = need_str_ref(self, args[0], 0, line);
    std::string_view old = need_str_ref(self, args[1], 1, line);
    std::string_view repl = need_str_ref(self, args[2], 2, line);
    // Must come before the searches: an empty pattern matches at every position and p + old.size()
    // would never advance.
    if (old.empty()) return Value::string(std::string(text));
    // Leftmost, non-overlapping; the copied gaps are exactly the bytes the
    // byte-by-byte scan would append one at a time.
    std::size_t hits = 0;
    for (std::size_t p = text.find(old); p != std::string_view::npos; p = text.find(old, p + old.size())) ++hits;
    if (hits == 0) return Value::string(std::string(text));
    std::string out;
    // Exact, and the subtraction cannot wrap because hits do not overlap: "a-b-c" with "-"
    // replaced by "::" needs 5 - 2 * 1 + 2 * 2 = 7 bytes.
    out.reserve(text.size() - hits * old.size() + hits * repl.size());
    std::size_t pos = 0;
    // Searching goes on in the original text, so inserted replacements are not scanned again and
    // replacing "a" with "aa" ends.
    for (std::size_t p; (p = text.find(old, pos)) != std::string_view::npos; pos = p + old.size()) {
        out.append(text.substr(pos, p - pos));
        out.append(repl);
    }
    out.append(text.substr(pos));
    return Value::string(std::move(out));
}

// The third argument is an end offset, exclusive, not a length: ("hello", 1, 3) gives "el".
// Without it the result runs to the end of the text.
Value b_substring(const char* self, const Value* args, int argc, int line) {
    std::string_view text = need_str_ref(self, args[0], 0, line);
    std::int64_t start = trunc_to_i64(need_num(self, args[1], 1, line));
    if (start < 0) start = 0;
    const auto len = static_cast<std::int64_t>(text.size());
    std::int64_t end = len;
    if (argc == 3) end = std::min<std::int64_t>(trunc_to_i64(need_num(self, args[2], 2, line)), len);
    // Catches a start past the text, a negative end and reversed offsets, so both casts below get
    // values that are not negative.
    if (start >= len || end <= start) return Value::string(std::string());
    return Value::string(std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))));
}

// Searches an array by eq or a text by bytes, and gives -1 when nothing matches. A text result is
// a byte offset: "l" in "héllo" is at 3, since "é" takes two bytes in UTF-8. An empty needle is
// found at 0.
Value b_indexOf(const char* self, const Value* args, int, int line) {
    if (args[0].is_arr()) {
        const auto& elems = args[0].as_array()->elements;
        for (std::size_t i = 0; i < elems.size(); ++i)
            if (elems[i].eq(args[1])) return Value::number(static_cast<double>(i));
        return Value::number(-1);
    }
    std::string_view text = need_str_ref(self, args[0], 0, line);
    std::string_view needle = need_str_ref(self, args[1], 1, line);
    std::size_t p = text.find(needle);
    return Value::number(p == std::string_view::npos ? -1.0 : static_cast<double>(p));
}

// An empty prefix matches any text, and one longer than the text gives false; b_endsWith treats
// its suffix the same way.
Value b_startsWith(const char* self, const Value* args, int, int line) {
    std::string_view text = need_str_ref(self, args[0], 0, line);
    std::string_view prefix = need_str_ref(self, args[1], 1, line);
    return Value::boolean(text.starts_with(prefix));
}

Value b_endsWith(const char* self, const Value* args, int, int line) {
    std::string_view text = need_str_ref(self, args[0], 0, line);
    std::string_view suffix = need_str_ref(self, args[1], 1, line);
    return Value::boolean(text.ends_with(suffix));
}

// Rows without argument bounds belong to functions that call need_args themselves; the other
// bodies index args without checking argc, so their bounds must cover what they read. Each alias
// row repeats the function and bounds of its main row, and the two must be changed together.
constexpr BuiltinEntry kEntries[] = {
    named<"trim", b_trim>(),
    alias<"string_trim", "trim", b_trim>(),
    named<"lower", b_lower>(),
    alias<"string_lower", "lower", b_lower>(),
    named<"upper", b_upper>(),
    alias<"string_upper", "upper", b_upper>(),
    named<"split", b_split, 2, 2>(),
    named<"join", b_join, 2, 2>(),
    named<"replace", b_replace, 3, 3>(),
    alias<"string_replace", "replace", b_replace, 3, 3>(),
    named<"substring", b_substring, 2, 3>(),
    alias<"string_substring", "substring", b_substring, 2, 3>(),
    named<"indexOf", b_indexOf, 2, 2>(),
    alias<"string_indexOf", "indexOf", b_indexOf, 2, 2>(),
    alias<"string_index_of", "indexOf", b_indexOf, 2, 2>(),
    named<"startsWith", b_startsWith, 2, 2>(),
    alias<"string_startsWith", "startsWith", b_startsWith, 2, 2>(),
    alias<"string_starts_with", "startsWith", b_startsWith, 2, 2>(),
    named<"endsWith", b_endsWith, 2, 2>(),
    alias<"string_endsWith", "endsWith", b_endsWith, 2, 2>(),
    alias<"string_ends_with", "endsWith", b_endsWith, 2, 2>(),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> string_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
