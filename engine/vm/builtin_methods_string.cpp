// Built-in methods of strings. Lengths and offsets are in bytes; every string
// result other than the receiver itself is a new object.

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

#include "vm/gc.h"
#include "vm/builtin_methods_internal.h"
#include "vm/jit_throw.h"
#include "stdlib/core/number_casts.h"

namespace BuiltinMethods {
namespace {

// Serves one method call on a string: string_method reads the receiver's text by reference,
// switches on the id and either works the answer out in place or passes it to a helper such as
// substring, split or replace. The receiver's bytes are never written; changed text is built in a
// separate std::string and wrapped by new_string. Arguments are turned into text or integers when
// a method needs them, and a missing one falls back to a default instead of raising an error.
bool is_c_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Narrower than is_c_space: trim leaves vertical tabs and form feeds in place, though
// text_to_number skips them.
bool is_trim_byte(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The C conversion of text to a double: leading white space, one optional
// sign, the longest decimal or hexadecimal prefix, inf and nan. False when
// nothing converts or the value is out of range.
bool text_to_number(const std::string& text, double& out) noexcept {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && is_c_space(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars accepts a minus of its own, so without this test "--5" would convert to 5. A lone
    // sign or blank text ends here too.
    if (p == end || *p == '+' || *p == '-') return false;
    double value = 0.0;
    // The prefix is stepped over because from_chars does not take it in hex format: "0x1F" gives
    // 31. A sign after it is ruled out first, or "0x-5" would convert as a negative number instead
    // of giving 0.
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        // "0x" without hex digits after it converts just the "0".
        if (end - p > 2 && p[2] != '+' && p[2] != '-') {
            const auto r = std::from_chars(p + 2, end, value, std::chars_format::hex);
            if (r.ec == std::errc::invalid_argument) value = 0.0;
            else if (r.ec != std::errc()) return false;
        }
    } else {
        // Text after the number is ignored, so "12abc" gives 12, while "abc" and "1e999" both
        // fail.
        const auto r = std::from_chars(p, end, value, std::chars_format::general);
        if (r.ec != std::errc()) return false;
    }
    out = negative ? -value : value;
    return true;
}

Value new_string(std::string text) { return Value::string(std::move(text)); }

// Start and end of `sub`/`slice` before extraction; `wrap` adds the length
// to negative indexes (slice) instead of clamping only the start (sub).
Value substring(const std::string& s, const MethodCall& call, bool wrap) {
    const std::int64_t len = static_cast<std::int64_t>(s.size());
    std::int64_t start = call.has(0) ? arg_int(call.args[0]) : 0;
    std::int64_t end = call.has(1) ? arg_int(call.args[1]) : len;
    // The second argument is an end offset, not a length: sub(1, 3) of "hello" is "el". Negative
    // values set the two methods apart: slice(-3) is "llo" but sub(-3) is the whole text, and
    // slice(0, -1) is "hell" but sub(0, -1) is empty.
    if (wrap) {
        if (start < 0) start += len;
        if (start < 0) start = 0;
        if (end < 0) end += len;
        if (end < 0) end = 0;
    } else if (start < 0) {
        start = 0;
    }
    // A start past the end gives the empty string, as for arrays.
    if (start > len) start = len;
    std::int64_t e = end < len ? end : len;
    // This also catches the negative end that sub lets through, so the length cast to size_t below
    // cannot wrap.
    if (e < start) e = start;
    return new_string(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(e - start)));
}

Value split(const std::string& s, const MethodCall& call) {
    std::string scratch;
    // The assignment yields scratch itself, so the reference is valid in both cases. The default
    // is a single space, and two spaces in a row produce an empty part.
    const std::string& sep = call.has(0) ? arg_text(call.args[0], scratch) : (scratch = " ");
    GCArray* out = GC::allocate<GCArray>();
    auto& parts = out->elements;
    // An empty separator is found at every position without moving forward, so the loop below
    // would never end. It gives one string per byte instead, which cuts a multi-byte character
    // apart.
    if (sep.empty()) {
        parts.reserve(s.size());
        for (char c : s) parts.push_back(new_string(std::string(1, c)));
        return Value::object(out);
    }
    std::size_t from = 0;
    for (std::size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + sep.size())
        parts.push_back(new_string(s.substr(from, at - from)));
    // The rest is added even when empty, so n separators make n + 1 parts: "a,b," gives "a", "b"
    // and "".
    parts.push_back(new_string(s.substr(from)));
    return Value::object(out);
}

Value replace(Value receiver, const std::string& s, const MethodCall& call) {
    if (call.argc < 2) return receiver;
    // Both texts are in use at the same time, so each needs its own scratch.
    std::string old_scratch, new_scratch;
    const std::string& old_text = arg_text(call.args[0], old_scratch);
    // An empty search text would match forever without advancing, as in split.
    if (old_text.empty()) return receiver;
    const std::string& new_text = arg_text(call.args[1], new_scratch);
    std::string out;
    std::size_t from = 0;
    // The search runs over the original text only, so inserted text is never matched again.
    // Replacing "aa" with "a" in "aaa" gives "aa".
    for (std::size_t at; (at = s.find(old_text, from)) != std::string::npos; from = at + old_text.size()) {
        out.append(s, from, at - from);
        out += new_text;
    }
    out.append(s, from, std::string::npos);
    return new_string(std::move(out));
}

// The count is exact: one whose result would pass kMaxBuiltStringBytes is
// refused, never cut to 32 bits.
Value repeat(const std::string& s, const MethodCall& call) {
    const double d = call.has(0) ? call.args[0].to_num() : 0.0;
    // NaN is turned into 0 before the conversion and so gives an empty string.
    const std::int64_t count = d != d ? 0 : ZevoStd::trunc_to_i64(d);
    std::string out;
    // The test for an empty receiver also guards the division below against a zero divisor.
    if (count <= 0 || s.empty()) return new_string(std::move(out));
    const auto n = static_cast<std::uint64_t>(count);
    // Dividing the limit avoids a product that could overflow. If the limit were 100, a 30-byte
    // string could be repeated 3 times, and 4 would throw.
    if (n > kMaxBuiltStringBytes / s.size()) throw JitThrow("repeat(): result too large", call.line);
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return new_string(std::move(out));
}

}  // namespace

bool string_method(MethodId id, const MethodCall& call, Value& result) {
    const std::string& s = call.receiver.as_string()->str;
    std::string scratch;
    // The text of the first argument, empty when there is none.
    auto first_text = [&]() -> const std::string& {
        // The reference can point into scratch, which is declared outside the lambda so that it
        // lasts until the method returns.
        if (call.has(0)) return arg_text(call.args[0], scratch);
        scratch.clear();
        return scratch;
    };
    switch (id) {
    case MethodId::Len:
        result = Value::number(static_cast<double>(s.size()));
        return true;
    case MethodId::Upper:
    case MethodId::Lower: {
        std::string out(s);
        if (id == MethodId::Upper) {
            // Only ASCII letters change; the bytes of multi-byte characters pass through as they
            // are.
            for (char& c : out)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        } else {
            for (char& c : out)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        result = new_string(std::move(out));
        return true;
    }
    case MethodId::Trim: {
        std::size_t b = 0, e = s.size();
        while (b < e && is_trim_byte(s[b])) ++b;
        while (e > b && is_trim_byte(s[e - 1])) --e;
        result = new_string(s.substr(b, e - b));
        return true;
    }
    case MethodId::Split:
        result = split(s, call);
        return true;
    case MethodId::Replace:
        result = replace(call.receiver, s, call);
        return true;
    case MethodId::Contains:
        // An empty search text is found at offset 0, so contains() without an argument is true and
        // the index methods below give 0.
        result = Value::boolean(s.find(first_text()) != std::string::npos);
        return true;
    case MethodId::StartsWith: {
        const std::string& t = first_text();
        result = Value::boolean(s.size() >= t.size() && s.compare(0, t.size(), t) == 0);
        return true;
    }
    case MethodId::EndsWith: {
        const std::string& t = first_text();
        // The size test must come first: for a longer suffix the subtraction would wrap and
        // compare would throw.
        result = Value::boolean(s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0);
        return true;
    }
    case MethodId::IndexOf:
    case MethodId::Index:
    case MethodId::Find: {
        const std::size_t at = s.find(first_text());
        result = Value::number(at == std::string::npos ? -1.0 : static_cast<double>(at));
        return true;
    }
    case MethodId::Sub:
        result = substring(s, call, false);
        return true;
    case MethodId::Slice:
        result = substring(s, call, true);
        return true;
    case MethodId::ToNum: {
        double d;
        // On failure d is never set, so it is read only after success. Nil lets a script tell text
        // that is no number from "0".
        result = text_to_number(s, d) ? Value::number(d) : Value::nil();
        return true;
    }
    case MethodId::Repeat:
        result = repeat(s, call);
        return true;
    default:
        return false;
    }
}

}  // namespace BuiltinMethods
