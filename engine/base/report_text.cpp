/*
 * Copies text one sequence at a time, writing U+FFFD for each byte where no well-formed UTF-8
 * sequence starts.
 */
#include "base/report_text.h"

#include "base/utf8_sequence.h"

namespace ZevoStd {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string utf8_repaired(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_sequence_length(text, i);
        if (n == 0) {
            out += kReplacement;
            // Advancing one byte resynchronises: E2 82 41 yields two replacements, then A.
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace ZevoStd
