// hex_encode, hex_decode, base64_encode, base64_decode, base64_url_encode
// and base64_url_decode, with the shared decoders of encoding.h.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/data/encoding.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Byte -> value tables; -1 marks a byte outside the alphabet.
constexpr std::array<std::int8_t, 256> make_hex_values() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<std::int8_t>(i);
    for (int i = 0; i < 6; ++i) {
        t['a' + i] = static_cast<std::int8_t>(10 + i);
        t['A' + i] = static_cast<std::int8_t>(10 + i);
    }
    return t;
}
constexpr std::array<std::int8_t, 256> make_base64_values() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    // Inverts kBase64, stopping at 64 so the terminating NUL of the literal gets no value. '='
    // keeps -1, which is why base64_decode_text has to test for it before the lookup.
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kBase64[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto kHexValues = make_hex_values();
constexpr auto kBase64Values = make_base64_values();

constexpr bool is_space(unsigned char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text in what brings its own "(): ", since only the builtin's name is put in front.
[[noreturn, gnu::cold]] void fail(const char* name, const char* what, int line) {
    throw JitThrow(std::string(name) + what, line);
}

// The argument count is unnamed and unread here and in the handlers below, so args must hold at
// least one value when they are called.
Value b_hex_encode(const char* self, const Value* args, int, int line) {
    return Value::string(hex_encode_bytes(need_str_ref(self, args[0], 0, line)));
}

Value b_hex_decode(const char* self, const Value* args, int, int line) {
    return Value::string(bytes_from_hex(need_str_ref(self, args[0], 0, line), line, "hex_decode"));
}

Value b_base64_encode(const char* self, const Value* args, int, int line) {
    return Value::string(base64_encode_bytes(need_str_ref(self, args[0], 0, line)));
}

Value b_base64_decode(const char* self, const Value* args, int, int line) {
    return Value::string(
        base64_decode_text(need_str_ref(self, args[0], 0, line), line, "base64_decode"));
}

// Starts from the standard encoding, drops the padding and swaps the two characters that differ.
// The single byte 0xFF becomes "/w==" and ends up as "_w".
Value b_base64_url_encode(const char* self, const Value* args, int, int line) {
    std::string out = base64_encode_bytes(need_str_ref(self, args[0], 0, line));
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return Value::string(std::move(out));
}

Value b_base64_url_decode(const char* self, const Value* args, int, int line) {
    const std::string& in = need_str_ref(self, args[0], 0, line);
    std::string text;
    text.reserve(in.size() + 3);
    // Whitespace has to go before the length tests below, which count only what is left in text.
    // '+', '/' and '=' pass through unchanged, so input in the standard alphabet or with its
    // padding is taken too.
    for (char c : in) {
        if (is_space(static_cast<unsigned char>(c))) continue;
        text += c == '-' ? '+' : c == '_' ? '/' : c;
    }
    // One leftover digit carries 6 bits, less than a byte. Testing before the padding loop
    // matters, because that loop would otherwise fill such a text up with three '='. After the
    // test it adds at most two: "_w" has become "/w" and is decoded as "/w==".
    if (text.size() % 4 == 1) fail(self, "(): invalid input length", line);
    while (text.size() % 4 != 0) text += '=';
    return Value::string(base64_decode_text(text, line, self));
}

constexpr BuiltinEntry kEntries[] = {
    named<"hex_encode", b_hex_encode, 1, 1>("hex_encode(text)",
        "Encodes text bytes as lower-case hex."),
    named<"hex_decode", b_hex_decode, 1, 1>("hex_decode(text)",
        "Decodes hex digits into text bytes."),
    named<"base64_encode", b_base64_encode, 1, 1>("base64_encode(text)",
        "Encodes text as standard Base64 with padding."),
    named<"base64_decode", b_base64_decode, 1, 1>("base64_decode(text)",
        "Decodes standard Base64 into text bytes."),
    named<"base64_url_encode", b_base64_url_encode, 1, 1>("base64_url_encode(text)",
        "Encodes text as URL-safe Base64 without padding."),
    named<"base64_url_decode", b_base64_url_decode, 1, 1>("base64_url_decode(text)",
        "Decodes URL-safe Base64 into text bytes."),
};

}  // namespace

std::string base64_encode_bytes(std::string_view in) {
    std::string out;
    // Four characters for each started group of three bytes, so 4 bytes give (4 + 2) / 3 * 4 = 8.
    // The code below writes by index and relies on this exact size.
    out.resize((in.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    std::size_t n = in.size(), o = 0;
    for (; n >= 3; n -= 3, p += 3) {
        // Packs three bytes into 24 bits, which the four lines below cut into 6-bit indexes from
        // the top down.
        const std::uint32_t v = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        out[o++] = kBase64[v >> 18];
        out[o++] = kBase64[(v >> 12) & 63];
        out[o++] = kBase64[(v >> 6) & 63];
        out[o++] = kBase64[v & 63];
    }
    // A tail of one byte gives two digits and "==", a tail of two gives three digits and "=". For
    // "M" (0x4D), v is 0x4D0000, the indexes are 19 and 16, and the result is "TQ==". p[1] is read
    // only when n is 2, since it lies past the end otherwise.
    if (n != 0) {
        const std::uint32_t v = std::uint32_t{p[0]} << 16 | (n == 2 ? std::uint32_t{p[1]} << 8 : 0);
        out[o++] = kBase64[v >> 18];
        out[o++] = kBase64[(v >> 12) & 63];
        out[o++] = n == 2 ? kBase64[(v >> 6) & 63] : '=';
        out[o++] = '=';
    }
    return out;
}

std::string hex_encode_bytes(std::string_view bytes) {
    std::string out(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Going through unsigned char keeps bytes from 0x80 up from becoming negative table
        // indexes where char is signed.
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[2 * i] = kHexDigits[b >> 4];
        out[2 * i + 1] = kHexDigits[b & 15];
    }
    return out;
}

std::string bytes_from_hex(std::string_view hex, int line, const char* name) {
    if (hex.size() % 2 != 0) fail(name, "(): hex input must have an even length", line);
    std::string out(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = kHexValues[static_cast<unsigned char>(hex[2 * i])];
        const int lo = kHexValues[static_cast<unsigned char>(hex[2 * i + 1])];
        // The -1 of a bad digit has its sign bit set, and the OR keeps it, so one test covers both
        // digits. It must precede the shift, which expects values from 0 to 15.
        if ((hi | lo) < 0) fail(name, "(): invalid hex input", line);
        out[i] = static_cast<char>(hi << 4 | lo);
    }
    return out;
}

// Counts the characters that are not whitespace, then feeds digits into a bit accumulator until
// the first '=' or the end, and finally checks what follows that '='. Unpadded text is accepted,
// so "TQ" and "TQ==" both decode to "M".
std::string base64_decode_text(std::string_view text, int line, const char* name) {
    std::size_t length = 0;  // after whitespace removal
    for (char c : text) length += !is_space(static_cast<unsigned char>(c));
    if (length % 4 == 1) fail(name, "(): invalid input length", line);

    std::string out;
    // The extra 2 covers an unpadded tail: 7 digits hold 42 bits, which is 5 bytes, and 7 / 4 * 3
    // + 2 is 5.
    out.reserve(length / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (is_space(c)) continue;
        if (c == '=') break;
        const int v = kBase64Values[c];
        if (v < 0) fail(name, "(): invalid character", line);
        // The mask drops high bits that were already written out. For "TQ", T leaves acc at 19
        // with 6 bits; Q makes it 19 * 64 + 16 = 1232 with 12 bits, and 1232 >> 4 is 77, the byte
        // 'M'. The 4 bits left at the end produce no output.
        acc = (acc << 6 | static_cast<std::uint32_t>(v)) & 0xffffff;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(acc >> bits);
        }
    }
    // True only when the loop above stopped at '='; i still points at it, so the scan below steps
    // over it first.
    if (i < text.size()) {
        // At most one more "=" may follow the first.
        int after = 0;
        for (++i; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (is_space(c)) continue;
            // The counter moves only when c is '=', so a second '=' passes, while a third one, or
            // a digit after padding, throws.
            if (c != '=' || ++after > 1) fail(name, "(): invalid padding", line);
        }
        // length includes the '=' signs, so "TQ=" with its 3 characters is refused although "TQ"
        // is accepted.
        if (length % 4 != 0) fail(name, "(): padded input length must be a multiple of 4", line);
    }
    return out;
}

// The span refers to a constexpr array with static storage, so callers may keep it for the life of
// the program.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> encoding_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
