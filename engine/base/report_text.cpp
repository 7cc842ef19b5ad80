#include "base/report_text.h"

#include "base/utf8_sequence.h"

namespace ZevoStd {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the terminal control sequence at text[i] (an ESC), or 0.
std::size_t control_sequence_length(std::string_view text, std::size_t i) {
    if (i + 1 >= text.size()) return 0;
    if (text[i + 1] == '[') {
        for (std::size_t k = i + 2; k < text.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(text[k]);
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
        const std::size_t n = utf8_sequence_length(text, i);
        if (n == 0) {
            out += kReplacement;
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
        plain += text[i++];
    }
    return utf8_repaired(plain);
}

}  // namespace ZevoStd
