// The JSON reader. JsonParser keeps the public state (text, pos, line,
// depth); the work is done by a small cursor over raw pointers so the inner
// loops touch no member through the std::string and copy runs of plain
// bytes in one append.

#include <charconv>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "vm/gc.h"
#include "vm/string_bytes.h"
#include "stdlib/data/json_io.h"
#include "base/json_unicode.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

inline bool is_json_space(unsigned char c) noexcept {
    // space, \t, \n, \v, \f, \r
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// Walks one text from left to right, with p_ kept between begin_ and end_. It borrows the bytes,
// so the text must outlive it and stay unmodified. Methods compare p_ with end_ before reading,
// except where a caller has already seen the byte they start on: number(), string(), array() and
// object() rely on that.
class Cursor {
public:
    Cursor(const std::string& text, uint64_t pos, int32_t line, int32_t depth)
        : begin_(text.data()), end_(text.data() + text.size()), p_(begin_ + pos), line_(line), depth_(depth) {}

    uint64_t pos() const noexcept { return static_cast<uint64_t>(p_ - begin_); }

    [[noreturn]] void fail_at(const char* message, const char* at) const {
        std::string m = "json_parse(): ";
        m += message;
        m += " at byte ";
        // The reported position is a zero-based byte offset from the start of the text, not a
        // character count.
        m += std::to_string(static_cast<uint64_t>(at - begin_));
        throw JitThrow(std::move(m), line_);
    }

    void skip_space() noexcept {
        while (p_ < end_ && is_json_space(static_cast<unsigned char>(*p_))) ++p_;
    }

    // The first byte after white space selects the form. Arrays and objects call back into this
    // method for their members, so native recursion follows the nesting of the text and is bounded
    // by open_container().
    Value value() {
        skip_space();
        if (p_ == end_) fail_at("unexpected end", p_);
        switch (*p_) {
        case '"': {
            std::string text = string();
            // The size is taken before the move empties text; the note after the allocation
            // therefore reads it from the new string.
            GC::test_allocation(text.size());
            GCString* str = GC::allocate<GCString>(std::move(text));
            GC::note_string_bytes(str->str.size());
            return Value::object(str);
        }
        case '[': return array();
        case '{': return object();
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': return number();
        default: break;
        }
        if (keyword("true")) return Value::boolean(true);
        if (keyword("false")) return Value::boolean(false);
        // A keyword matches without checking what follows. "nullx" reads as nil and leaves the x
        // to the caller, which at the top of a document reports it as trailing data.
        if (keyword("null") || keyword("nil")) return Value::nil();
        fail_at("unexpected token", p_);
    }

    // This scan only finds where the number ends, and the conversion decides whether it is one.
    // "007" gives 7 and "-.5" gives -0.5, while a lone "-" is an invalid number. In "1e+" the scan
    // passes all three bytes although the conversion uses just the 1.
    Value number() {
        const char* start = p_;
        if (*p_ == '-') ++p_;
        skip_digits();
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            skip_digits();
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            skip_digits();
        }
        // from_chars takes the longest prefix that forms a number, like
        // strtod, and reads subnormals; only overflow and the total underflow
        // of a non-zero literal are range errors.
        double d = 0.0;
        auto r = std::from_chars(start, p_, d, std::chars_format::general);
        if (r.ec != std::errc()) fail_at("invalid number", p_);
        return Value::number(d);
    }

    std::string string() {
        ++p_;  // opening quote
        std::string out;
        for (;;) {
            const char* run = p_;
            while (p_ < end_ && *p_ != '"' && *p_ != '\\') ++p_;
            // Everything up to the next quote or backslash is appended in one piece, so bytes
            // above ASCII and raw control bytes pass through unaltered.
            out.append(run, p_);
            if (p_ == end_) fail_at("unterminated string", p_);
            if (*p_ == '"') {
                ++p_;
                return out;
            }
            // This consumes at least the backslash, so the loop makes progress on each round.
            escape(out);
        }
    }

    Value array() {
        // Counted before the bracket is consumed, so a depth error points at the bracket itself.
        // Both normal exits lower the count again; after a throw the cursor is discarded, so the
        // count is not restored.
        open_container();
        ++p_;
        GCArray* arr = GC::allocate<GCArray>();
        Value result = Value::object(arr);
        skip_space();
        // The empty array is handled only here, which is why a trailing comma fails: in "[1,]"
        // value() meets the bracket at byte 3 and reports an unexpected token.
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            --depth_;
            return result;
        }
        for (;;) {
            arr->elements.push_back(value());
            skip_space();
            if (p_ == end_) fail_at("unterminated array", p_);
            if (*p_ == ']') break;
            if (*p_ != ',') fail_at("expected ',' or ']'", p_);
            ++p_;
        }
        ++p_;
        --depth_;
        return result;
    }

    Value object() {
        open_container();
        ++p_;
        GCDict* dict = GC::allocate<GCDict>();
        Value result = Value::object(dict);
        skip_space();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            --depth_;
            return result;
        }
        for (;;) {
            skip_space();
            // string() skips its first byte unseen, so the quote has to be confirmed here. This
            // test also refuses a trailing comma, as in {"a":1,}.
            if (p_ == end_ || *p_ != '"') fail_at("expected string", p_);
            std::string key = string();
            skip_space();
            if (p_ == end_ || *p_ != ':') fail_at("expected ':'", p_);
            ++p_;
            Value v = value();
            // A repeated key overwrites the earlier value, so {"a":1,"a":2} yields 2.
            dict->entries.insert_or_assign(std::move(key), v);
            skip_space();
            if (p_ == end_) fail_at("unterminated object", p_);
            if (*p_ == '}') break;
            if (*p_ != ',') fail_at("expected ',' or '}'", p_);
            ++p_;
        }
        ++p_;
        --depth_;
        return result;
    }

    void expect_end() {
        skip_space();
        if (p_ != end_) fail_at("trailing data", p_);
    }

private:
    void skip_digits() noexcept {
        while (p_ < end_ && static_cast<unsigned char>(*p_ - '0') < 10) ++p_;
    }

    bool keyword(const char* word) noexcept {
        std::size_t n = std::strlen(word);
        // The length is compared first so that memcmp cannot read past the end. p_ moves only on a
        // match, which lets value() try one word after another from the same place.
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
        p_ += n;
        return true;
    }

    void open_container() {
        // With a starting depth of 0, 1000 containers may be open at once and the opening bracket
        // of the next one fails. Containers the parser already counts as open use up part of that
        // allowance.
        if (depth_ >= kJsonMaxDepth) fail_at("nesting too deep", p_);
        ++depth_;
    }

    // p_ is on the backslash.
    void escape(std::string& out) {
        ++p_;
        if (p_ == end_) fail_at("unterminated escape", p_);
        // The letter is consumed before it is judged, so a bad escape is reported one byte after
        // it: for the text "\q", quotes included, that is byte 3.
        char c = *p_++;
        switch (c) {
        case '"': out += '"'; return;
        case '\\': out += '\\'; return;
        case '/': out += '/'; return;
        case 'b': out += '\b'; return;
        case 'f': out += '\f'; return;
        case 'n': out += '\n'; return;
        case 'r': out += '\r'; return;
        case 't': out += '\t'; return;
        case 'u': unicode_escape(out); return;
        default: fail_at("bad escape", p_);
        }
    }

    // p_ is just past the u. Code units decode to UTF-8; a surrogate pair
    // becomes one four-byte character. What cannot name a character (four
    // non-hex bytes, a lone surrogate) becomes '?', as a lenient reader
    // always did, so no text is rejected that was read before.
    void unicode_escape(std::string& out) {
        // Four bytes must remain before json_hex4 is handed the pointer, since it is given no end
        // to stop at.
        if (end_ - p_ < 4) fail_at("short unicode escape", p_);
        long unit = json_hex4(p_);
        p_ += 4;
        if (unit < 0) {
            out += '?';
            return;
        }
        // The returned count moves p_ past whatever was used beyond the first four digits, as when
        // a second escape completes a surrogate pair.
        p_ += append_json_code_unit(unit, p_, end_, out);
    }

    const char* begin_;
    const char* end_;
    const char* p_;
    int32_t line_;
    int32_t depth_;
};

}  // namespace

// The cursor works on copies of the parser's state, and only pos is written back. That happens on
// failure too, so a caller that catches the error can see where reading stopped.
Value JsonParser::parse_value() {
    Cursor c(*text, pos, line, depth);
    try {
        Value v = c.value();
        pos = c.pos();
        return v;
    } catch (...) {
        pos = c.pos();
        throw;
    }
}

// The byte at pos is skipped without being looked at, so the caller must have checked that it is a
// quote.
std::string JsonParser::parse_string() {
    Cursor c(*text, pos, line, depth);
    try {
        std::string s = c.string();
        pos = c.pos();
        return s;
    } catch (...) {
        pos = c.pos();
        throw;
    }
}

Value JsonParser::parse_document() {
    Cursor c(*text, pos, line, depth);
    try {
        Value v = c.value();
        // Inside the try block so that pos is updated for this failure as well: "1 2" throws with
        // pos at 2, the first byte that does not belong.
        c.expect_end();
        pos = c.pos();
        return v;
    } catch (...) {
        pos = c.pos();
        throw;
    }
}

Value JsonParser::parse_document(const std::string& text, int32_t line) {
    JsonParser parser{&text, 0, line};
    return parser.parse_document();
}

// Builds the same message form as the cursor's fail_at(), but from the stored pos. The two must
// stay alike, so that errors raised by outside users of the parser read like the reader's own.
void JsonParser::fail(const std::string& message) const {
    std::string m = "json_parse(): ";
    m += message;
    m += " at byte ";
    m += std::to_string(pos);
    throw JitThrow(std::move(m), line);
}

Value json_parse_document(const std::string& text, int32_t line) { return JsonParser::parse_document(text, line); }

}  // namespace ZevoStd
