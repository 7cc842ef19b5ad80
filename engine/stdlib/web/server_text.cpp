/*
 * Quotes text for PowerShell and picks the first line with visible content out of a longer text.
 */
#include "stdlib/web/server_text.h"

#include <string_view>

#include "stdlib/web/http_headers.h"

namespace ZevoStd {

std::string ps_single_quote(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        // The extra quote goes in before the original: it's becomes 'it''s'.
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

std::string first_nonempty_line(const std::string& text) {
    const std::string_view all(text);
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        // Trimming also removes the '\r' of a CRLF ending, so " \r\n ok \r\n" gives "ok".
        const std::string_view line = http_trim_view(all.substr(start, end - start));
        if (!line.empty()) return std::string(line);
        start = end + 1;
    }
    return {};
}

}  // namespace ZevoStd
