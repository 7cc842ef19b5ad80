/*
 * Converts between raw bytes and percent-escaped text. One encoder and one private decoder do the
 * work, and the public functions differ mainly in how they treat a space or a plus sign. Both
 * loops copy a run of ordinary bytes in one append, then handle the single byte or escape that
 * stopped the run. They work on bytes and do not check that the text is valid UTF-8. Encoding
 * accepts any input, while decoding throws JitThrow on a malformed escape.
 */
#include "stdlib/web/percent_coding.h"

#include <array>
#include <cstdint>

#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// One table lookup per byte keeps the encoder and decoder branch-light on
// large inputs.
constexpr std::array<bool, 256> make_unreserved() {
    // Starts out all false, so a byte not named here gets escaped. That includes / & and =, so the
    // encoder suits one component, not a whole URL.
    std::array<bool, 256> t{};
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    t['-'] = t['.'] = t['_'] = t['~'] = true;
    return t;
}
constexpr std::array<bool, 256> kUnreserved = make_unreserved();

// Non-digits are -1 because 0 is the genuine value of the digit '0'; the element type therefore
// has to be signed.
constexpr std::array<std::int8_t, 256> make_hex_values() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::int8_t>(c - 'A' + 10);
    return t;
}
constexpr std::array<std::int8_t, 256> kHexValue = make_hex_values();

[[noreturn, gnu::cold, gnu::noinline]] void fail_escape(const char* name, const char* what, int line) {
    throw JitThrow(std::string(name) + "(): " + what + " percent escape", line);
}

std::string decode(std::string_view text, int line, const char* name, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Copy the run up to the next byte that needs work in one append.
        std::size_t j = i;
        while (j < n && text[j] != '%' && !(plus_is_space && text[j] == '+')) ++j;
        out.append(text.data() + i, j - i);
        if (j == n) break;
        // A plus sign gets here only when plus_is_space is set, as the scan above otherwise copies
        // it with the run.
        if (text[j] == '+') {
            out.push_back(' ');
            i = j + 1;
            continue;
        }
        // Two characters must follow the percent sign: "%4" at the end of the text is incomplete,
        // while "%4G" passes here and fails as invalid.
        if (j + 2 >= n) fail_escape(name, "incomplete", line);
        const int hi = kHexValue[static_cast<unsigned char>(text[j + 1])];
        if (hi < 0) fail_escape(name, "invalid", line);
        const int lo = kHexValue[static_cast<unsigned char>(text[j + 2])];
        if (lo < 0) fail_escape(name, "invalid", line);
        // For %41 this gives 4 * 16 + 1 = 65, the letter A. The result is not scanned again, so
        // %2541 decodes to %41 and no further.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i = j + 3;
    }
    return out;
}

}  // namespace

// Adds to out without clearing it, so a caller can build a longer text piece by piece. The view
// must not point into out, whose buffer may move as it grows. "a b&c" becomes a+b%26c with
// form_space and a%20b%26c without.
void percent_encode_append(std::string& out, std::string_view text, bool form_space) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        while (j < n && kUnreserved[static_cast<unsigned char>(text[j])]) ++j;
        out.append(text.data() + i, j - i);
        if (j == n) break;
        // Plain char may be signed, and a byte above 127 would then give a negative index into
        // kHex.
        const unsigned char b = static_cast<unsigned char>(text[j]);
        if (form_space && b == ' ') {
            out.push_back('+');
        } else {
            const char esc[3] = {'%', kHex[b >> 4], kHex[b & 15]};
            out.append(esc, 3);
        }
        i = j + 1;
    }
}

std::string url_encode_text(std::string_view text) {
    std::string out;
    // Only an estimate: the worst case is three bytes for one, and the string then grows by
    // itself.
    out.reserve(text.size() + text.size() / 2);
    percent_encode_append(out, text, false);
    return out;
}

// Form rules: "a+b%2B" gives "a b+", since only a literal plus becomes a space.
std::string url_decode_component(std::string_view text, int line, const char* name) {
    return decode(text, line, name, true);
}

// Leaves a plus sign as it is: "a+b%2B" gives "a+b+".
std::string url_percent_decode_text(std::string_view text, int line, const char* name) {
    return decode(text, line, name, false);
}

}  // namespace ZevoStd
