#pragma once
// Well-formed UTF-8, byte by byte: the one definition every writer of strict
// text (JSON reports, audit lines, terminal output, file formats) uses.

#include <cstddef>
#include <string_view>

namespace ZevoStd {

// The length of the well-formed UTF-8 sequence starting at p (no overlong
// form, no surrogate, nothing past U+10FFFF), or 0 when none starts there.
// p must be before end.
inline std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) noexcept {
    const unsigned char c = *p;
    if (c < 0x80) return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < n || p[1] < lo || p[1] > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    return n;
}

// The same for the sequence at text[i] (i inside text).
inline std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    return utf8_sequence_length(p + i, p + text.size());
}

}  // namespace ZevoStd
