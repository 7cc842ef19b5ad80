#pragma once
// Small text forms the registry commands share: time stamps, free text typed
// as several words, and the stored and listed forms of a reason.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

// Now in UTC, "%Y-%m-%dT%H:%M:%SZ".
std::string utc_timestamp_now();

// words[first..] joined by one blank each; an empty word adds nothing before
// the first non-empty one and a doubled blank after it.
std::string join_vector_args(const std::vector<std::string>& words, std::size_t first);

// Trimmed and cut to 2000 bytes (a character at the cut may be split).
std::string safe_report_reason(std::string_view text);

// One line: tabs, CR and LF as blanks, trimmed, and past `limit` bytes cut
// to `limit` plus "...".
std::string compact_line(std::string_view text, std::size_t limit);
// compact_line at 96 bytes.
std::string compact_reason(std::string_view text);

}  // namespace ZevoPkg
