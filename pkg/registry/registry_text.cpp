/*
 * Forms the time stamps and short texts that registry commands use. The cutting functions trim
 * before they measure, so outer blanks do not use up the limit.
 */
#include "registry/registry_text.h"

#include <ctime>

#include "core/text.h"

namespace ZevoPkg {

std::string utc_timestamp_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The _r form fills the caller's struct instead of a shared static one.
    gmtime_r(&now, &utc);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, n);
}

std::string join_vector_args(const std::vector<std::string>& words, std::size_t first) {
    std::string out;
    for (std::size_t i = first; i < words.size(); ++i) {
        if (!out.empty()) out += ' ';
        out += words[i];
    }
    return out;
}

std::string safe_report_reason(std::string_view text) {
    std::string out = trim_copy(text);
    if (out.size() > 2000) out.resize(2000);
    return out;
}

std::string compact_line(std::string_view text, std::size_t limit) {
    std::string line(text);
    for (char& c : line)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    line = trim_copy(line);
    if (line.size() > limit) {
        line.resize(limit);
        // The dots come on top of the limit, so compact_reason can return up to 99 bytes.
        line += "...";
    }
    return line;
}

std::string compact_reason(std::string_view text) { return compact_line(text, 96); }

}  // namespace ZevoPkg
