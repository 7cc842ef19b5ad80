#pragma once
// The engine's tool audit log (JSON Lines, one decision or run of an agent
// tool per line) read into counts and events, and the text and JSON
// summaries of it. Lines are read with the field readers, never parsed as
// whole documents, so one broken line costs only itself.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

struct ToolLogEntry {
    std::int32_t line = 0;         // 1-based physical line of the log
    std::int32_t source_line = 0;  // the script line the engine recorded
    std::string ts, event, tool, target, reason;
    bool approval_required = false;
    bool approval_token_configured = false;
};

using ToolLogCounts = std::map<std::string, std::size_t>;

struct ToolLogSummary {
    std::vector<ToolLogEntry> events;  // accepted ones, in file order
    ToolLogCounts event_counts, tool_counts;
    std::size_t bad_events = 0;
    std::size_t malformed_lines = 0;
    std::size_t approval_required_events = 0;
    std::size_t approval_token_configured_events = 0;
};

// The three kinds a CI gate fails on, compared exactly.
bool is_bad_tool_event(std::string_view event);

// One physical line (without its line feed) numbered `number`; blank lines
// count for nothing.
void add_tool_log_line(ToolLogSummary& summary, std::string_view line, std::int32_t number);

// False when the log cannot be opened.
bool read_tool_log(const std::filesystem::path& log, ToolLogSummary& summary);

// The events the summaries show: the last `tail` accepted ones (none for a
// tail of 0 or below), oldest first.
std::vector<ToolLogEntry> recent_tool_events(const ToolLogSummary& summary, int tail);

// The printed summary, every line ending in a line feed.
std::string tool_log_text(const ToolLogSummary& summary, const std::filesystem::path& log, int tail);

// A count map as a JSON object whose closing brace is indented by `indent`;
// an empty map is "{" two blanks "}".
std::ostream& write_tool_log_json_object(std::ostream& out, const ToolLogCounts& counts, const std::string& indent);

struct ToolLogReport {
    bool passed = true;
    bool fail_on_denied = false;
    int tail = 8;
};

// The zevo.tool_log.summary.v1 document.
std::string tool_log_report(const ToolLogSummary& summary, const std::filesystem::path& log,
                            const ToolLogReport& report);

}  // namespace ZevoPkg
