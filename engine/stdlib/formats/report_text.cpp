/*
 * Turns arbitrary bytes into valid UTF-8 text without recognised terminal control sequences.
 * report_text first cuts out those sequences and then hands the rest to utf8_repaired, which
 * copies well-formed characters and puts a replacement in place of each byte that starts none.
 * Both loops rely on a helper that returns a length, where 0 means nothing valid starts here.
 */
#include "stdlib/formats/report_text.h"

namespace ZevoStd {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t sequence_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t n;
    char32_t cp;
    // The bytes C0 and C1 could only start overlong forms, so two-byte sequences need no overlong
    // check below.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Length of the terminal control sequence at text[i] (an ESC), or 0.
std::size_t control_sequence_length(std::string_view text, std::size_t i) {
    if (i + 1 >= text.size()) return 0;
    if (text[i + 1] == '[') {
        for (std::size_t k = i + 2; k < text.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(text[k]);
            // The final byte is included: ESC [ 3 1 m gives 5.
            if (c >= 0x40 && c <= 0x7E) return k + 1 - i;
            if (c < 0x20 || c > 0x3F) return 0;  // not a parameter or intermediate byte
        }
        return 0;
    }
    if (text[i + 1] == ']') {
        for (std::size_t k = i + 2; k < text.size(); ++k) {
            if (text[k] == '\a') return k + 1 - i;
            if (text[k] == '\x1b' && k + 1 < text.size() && text[k + 1] == '\\') return k + 2 - i;
        }
    }
    return 0;
}

}  // namespace

std::string utf8_repaired(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequence_length(text, i);
        if (n == 0) {
            out += kReplacement;
            // Moves on by one byte only, so a three-byte character cut after two bytes yields two
            // replacements.
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

std::string report_text(std::string_view text) {
    if (text.find('\x1b') == std::string_view::npos) return utf8_repaired(text);
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\x1b') {
            if (const std::size_t n = control_sequence_length(text, i)) {
                i += n;
                continue;
            }
        }
        // An ESC that starts no complete sequence is kept as ordinary text.
        plain += text[i++];
    }
    // Repair has to come last, since removing a sequence can bring the bytes of a split character
    // together.
    return utf8_repaired(plain);
}

}  // namespace ZevoStd
