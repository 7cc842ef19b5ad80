// to_int, to_float, to_str, to_bool and Error.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/core_builtins.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

constexpr double kTwoPow52 = 4503599627370496.0;

// The C library's white-space class in the C locale.
constexpr bool is_c_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool is_hex_digit(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

[[noreturn]] void cannot_parse(const char* name, const std::string& text, int line) {
    std::string msg = name;
    msg += "(): cannot parse '";
    msg += text;
    msg += '\'';
    throw JitThrow(std::move(msg), line);
}

// Base-10 64-bit integer prefix, as strtoll reads it: white space, one
// optional sign, digits. False when no digit is read or the value overflows.
bool parse_int_prefix(std::string_view s, int64_t& out) noexcept {
    const char* p = s.data();
    const char* end = p + s.size();
    while (p != end && is_c_space(*p)) ++p;
    const char* start = p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end || *p < '0' || *p > '9') return false;
    // from_chars takes a leading '-' but not '+'.
    if (*start == '+') start = p;
    auto [ptr, ec] = std::from_chars(start, end, out, 10);
    (void)ptr;
    return ec == std::errc();
}

// A double prefix, as strtod reads it: white space, one optional sign, then a
// decimal or hexadecimal constant or the infinity/NaN words. False when
// nothing is read or the value is out of range.
bool parse_float_prefix(std::string_view s, double& out) noexcept {
    const char* p = s.data();
    const char* end = p + s.size();
    while (p != end && is_c_space(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // A second sign is not part of a number; from_chars would accept '-'.
    if (p == end || *p == '+' || *p == '-') return false;
    double value = 0;
    std::from_chars_result r{p, std::errc::invalid_argument};
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        const char* h = p + 2;
        if (h != end && (is_hex_digit(*h) || (*h == '.' && h + 1 != end && is_hex_digit(h[1])))) {
            r = std::from_chars(h, end, value, std::chars_format::hex);
        } else {
            // "0x" with no hex digits reads as the number 0.
            value = 0;
            r = {p + 1, std::errc()};
        }
    } else {
        r = std::from_chars(p, end, value, std::chars_format::general);
    }
    if (r.ec != std::errc()) return false;
    out = negative ? -value : value;
    return true;
}

[[noreturn]] void unsupported(const char* name, int line) {
    throw JitThrow(std::string(name) + "(): unsupported type", line);
}

Value new_string(const std::string& text) { return Value::string(text); }

constexpr BuiltinEntry kEntries[] = {
    named<"to_int", b_to_int, 1, 1>(), named<"to_float", b_to_float, 1, 1>(), named<"to_str", b_to_str, 1, 1>(),
    named<"to_bool", b_to_bool, 1, 1>(), named<"Error", b_Error, 1, 2>(),
};

}  // namespace

Value b_to_int(const char* self, const Value* args, int, int line) {
    const Value v = args[0];
    if (v.is_num()) {
        double d = v.as_num();
        // Large magnitudes are already integral; floor keeps -0 and the
        // infinities; Value::number boxes NaN canonically.
        if (std::fabs(d) >= kTwoPow52) return v;
        return Value::number(std::floor(d));
    }
    if (v.is_bool() || v.is_nil()) return Value::number(v.is_true() ? 1.0 : 0.0);
    if (v.is_str()) {
        const std::string& text = v.as_string()->str;
        int64_t n = 0;
        if (!parse_int_prefix(text, n)) cannot_parse(self, text, line);
        return Value::number(static_cast<double>(n));
    }
    unsupported(self, line);
}

Value b_to_float(const char* self, const Value* args, int, int line) {
    const Value v = args[0];
    if (v.is_num()) return v;
    if (v.is_bool() || v.is_nil()) return Value::number(v.is_true() ? 1.0 : 0.0);
    if (v.is_str()) {
        const std::string& text = v.as_string()->str;
        double d = 0;
        if (!parse_float_prefix(text, d)) cannot_parse(self, text, line);
        return Value::number(d);
    }
    unsupported(self, line);
}

Value b_to_str(const char*, const Value* args, int, int) {
    // Strings never change, so a string argument is its own result.
    if (args[0].is_str()) return args[0];
    if (args[0].is_num()) return zevo_number_string(args[0].as_num());
    return new_string(args[0].to_str());
}

Value b_to_bool(const char*, const Value* args, int, int) {
    return Value::boolean(args[0].truthy());
}

Value b_Error(const char* self, const Value* args, int argc, int) {
    std::string type = argc == 2 ? args[0].to_str() : std::string(self);
    std::string message = args[argc - 1].to_str();
    GCDict* dict = GC::allocate<GCDict>();
    dict->entries.emplace("type", Value::string(std::move(type)));
    dict->entries.emplace("message", Value::string(std::move(message)));
    return Value::object(dict);
}

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> conversion_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
