/*
 * Turns a tool audit log into counts and a list of events, then renders that summary as console
 * text or as a JSON document. The reader cuts the streamed file into physical lines and feeds them
 * one by one into a ToolLogSummary, which the two renderers only read. Both renderers take their
 * recent events from the same helper, so they agree on what the tail covers. They differ in
 * escaping: console text goes through `shown`, JSON strings through json_quote.
 */
#include "trust/tool_log.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <string_view>
#include <system_error>

#include "base/utf8_sequence.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/text.h"
#include "core/whole_files.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// The leading digits of the recorded number ("12.5" is line 12); a value
// beyond 32 bits is no line at all.
std::int32_t source_line_of(std::string_view line) {
    std::string number;
    // A line without the field gets 0, the same value as a number that does not fit.
    if (!json_number_field_text(line, "line", number)) return 0;
    std::int32_t value = 0;
    // from_chars stops at the first character that is not a digit, which drops a fraction.
    // 3000000000 is past the signed 32-bit maximum of 2147483647, so it reports an error and the
    // result is 0.
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    return ec == std::errc() ? value : 0;
}

// An empty line counts as blank too, since all_of is true for an empty range.
bool blank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return is_space_byte(c); });
}

const char* json_bool(bool value) { return value ? "true" : "false"; }

// Text from the log as the summary prints it: a line feed, a carriage
// return and a tab as \n, \r and \t, every other control
// byte (C0, DEL, C1) and every byte outside valid UTF-8 as \xNN. A logged
// name can then neither forge a report line nor reach the terminal as an
// escape sequence.
std::string shown(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    // Writes one byte as two lowercase hex digits: an escape byte, 0x1B, comes out as \x1b.
    const auto hex = [&](unsigned char c) { out.append("\\x").append(1, kHex[c >> 4]).append(1, kHex[c & 0xF]); };
    while (p < end) {
        // A length of 0 marks a byte that starts no valid UTF-8 sequence; otherwise n is the
        // number of bytes in the character.
        const std::size_t n = ZevoStd::utf8_sequence_length(p, end);
        if (n == 1 && (*p >= 0x20 && *p != 0x7F)) {
            out += static_cast<char>(*p);
        } else if (n == 1) {
            switch (*p) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: hex(*p);
            }
        } else if (n == 0) {
            hex(*p);
        } else if (n == 2 && p[0] == 0xC2 && p[1] < 0xA0) {
            // The C1 controls U+0080 to U+009F are encoded as C2 80 to C2 9F. U+009B, which some
            // terminals take as the start of an escape sequence, prints as \xc2\x9b, while C2 A0,
            // a no-break space, is copied unchanged.
            hex(p[0]);
            hex(p[1]);
        } else {
            out.append(reinterpret_cast<const char*>(p), n);
        }
        // An invalid byte moves the scan on by one; adding its length of 0 would loop forever.
        p += n == 0 ? 1 : n;
    }
    return out;
}

}  // namespace

bool is_bad_tool_event(std::string_view event) {
    return event == "policy_denied" || event == "approval_denied" || event == "execution_failed";
}

// Takes one line into the summary. A line that lacks an event or a tool is counted as malformed
// and goes no further, so in a summary that started empty the event counts and the tool counts
// each add up to the number of stored events.
void add_tool_log_line(ToolLogSummary& summary, std::string_view line, std::int32_t number) {
    if (blank(line)) return;
    ToolLogEntry entry;
    entry.line = number;
    entry.source_line = source_line_of(line);
    entry.ts = manifest_string_field(line, "ts", "");
    entry.event = manifest_string_field(line, "event", "");
    entry.tool = manifest_string_field(line, "tool", "");
    entry.target = manifest_string_field(line, "target", "");
    entry.reason = manifest_string_field(line, "reason", "");
    entry.approval_required = manifest_bool_field(line, "approvalRequired", false);
    entry.approval_token_configured = manifest_bool_field(line, "approvalTokenConfigured", false);
    // The approval flags are counted before the malformed check, so a line with approvalRequired
    // true but no tool raises this count and malformed_lines, yet adds no event.
    if (entry.approval_required) ++summary.approval_required_events;
    if (entry.approval_token_configured) ++summary.approval_token_configured_events;
    if (entry.event.empty() || entry.tool.empty()) {
        ++summary.malformed_lines;
        return;
    }
    // The maps are updated from `entry` before it is moved into the list at the end; after the
    // move its strings must not be read.
    ++summary.event_counts[entry.event];
    ++summary.tool_counts[entry.tool];
    if (is_bad_tool_event(entry.event)) ++summary.bad_events;
    summary.events.push_back(std::move(entry));
}

bool read_tool_log(const fs::path& log, ToolLogSummary& summary) {
    std::error_code ec;
    if (fs::is_directory(log, ec)) return false;
    // Carries an unfinished line from one piece to the next, because the pieces can break
    // anywhere. A line split over two pieces is joined here before it is read.
    std::string line;
    std::int32_t number = 0;
    const bool read = stream_regular_file(log, [&](std::string_view piece) {
        for (std::size_t at = 0; at < piece.size();) {
            const std::size_t end = piece.find('\n', at);
            line.append(piece.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
            // No line feed remains in this piece, so its tail stays in `line` until the next piece
            // completes it.
            if (end == std::string_view::npos) break;
            // The number goes up for blank and malformed lines as well, which keeps it equal to
            // the line's position in the file.
            add_tool_log_line(summary, line, ++number);
            line.clear();
            at = end + 1;
        }
    });
    if (!read) return false;
    // A last line without a line feed is still pending here; a file that ends in one leaves
    // nothing over.
    if (!line.empty()) add_tool_log_line(summary, line, ++number);
    return true;
}

std::vector<ToolLogEntry> recent_tool_events(const ToolLogSummary& summary, int tail) {
    if (tail <= 0) return {};
    // The early return for a tail of 0 or below makes this cast sound, since a negative value
    // would turn into a huge count. With 10 events and a tail of 8 the copy starts at index 2.
    const std::size_t count = std::min(summary.events.size(), static_cast<std::size_t>(tail));
    return {summary.events.end() - static_cast<std::ptrdiff_t>(count), summary.events.end()};
}

// Text taken from the log, and the path as well, passes through `shown` before it is printed. The
// maps are sorted by key, so the same log always lists its counts in the same order, and the
// malformed line appears only when there is something to count.
std::string tool_log_text(const ToolLogSummary& summary, const fs::path& log, int tail) {
    std::ostringstream out;
    out << "Zevo tool audit log\n"
        << "file: " << shown(path_to_generic_utf8(log)) << '\n'
        << "events: " << summary.events.size() << '\n'
        << "denied_or_failed: " << summary.bad_events << '\n'
        << "approval_required_events: " << summary.approval_required_events << '\n'
        << "approval_token_configured_events: " << summary.approval_token_configured_events << '\n';
    if (summary.malformed_lines > 0) out << "malformed_lines: " << summary.malformed_lines << '\n';
    out << "by_event:\n";
    for (const auto& [event, count] : summary.event_counts) out << "  " << shown(event) << ": " << count << '\n';
    out << "by_tool:\n";
    for (const auto& [tool, count] : summary.tool_counts) out << "  " << shown(tool) << ": " << count << '\n';
    const std::vector<ToolLogEntry> recent = recent_tool_events(summary, tail);
    if (!recent.empty()) {
        out << "recent:\n";
        for (const ToolLogEntry& e : recent) {
            out << "  " << (e.ts.empty() ? "<no-ts>" : shown(e.ts)) << ' ' << shown(e.event) << ' ' << shown(e.tool);
            if (!e.target.empty()) out << " target=" << shown(e.target);
            if (!e.reason.empty()) out << " reason=" << shown(e.reason);
            out << '\n';
        }
    }
    return out.str();
}

// Returns the stream so that the caller can go on with the separator and the next member.
std::ostream& write_tool_log_json_object(std::ostream& out, const ToolLogCounts& counts, const std::string& indent) {
    out << '{';
    if (!counts.empty()) {
        out << '\n';
        // Counts down the members still to come, because JSON allows no comma after the last one:
        // with two keys, the first leaves 1 and gets a comma, the second leaves 0 and gets none.
        std::size_t left = counts.size();
        for (const auto& [key, count] : counts)
            out << indent << "  " << json_quote(key) << ": " << count << (--left > 0 ? ",\n" : "\n");
    }
    return out << indent << '}';
}

// `passed` and `fail_on_denied` are copied from the caller and not worked out here, so the gate
// decision must be made before the call. The tail is reported as requested, even when fewer events
// exist.
std::string tool_log_report(const ToolLogSummary& summary, const fs::path& log, const ToolLogReport& report) {
    std::ostringstream out;
    out << "{\n"
        << "  \"schema\": \"zevo.tool_log.summary.v1\",\n"
        << "  \"passed\": " << json_bool(report.passed) << ",\n"
        << "  \"log\": " << json_quote(path_to_generic_utf8(log)) << ",\n"
        << "  \"event_count\": " << summary.events.size() << ",\n"
        << "  \"bad_event_count\": " << summary.bad_events << ",\n"
        << "  \"denied_or_failed\": " << json_bool(summary.bad_events > 0) << ",\n"
        << "  \"malformed\": " << json_bool(summary.malformed_lines > 0) << ",\n"
        << "  \"malformed_lines\": " << summary.malformed_lines << ",\n"
        << "  \"fail_on_denied\": " << json_bool(report.fail_on_denied) << ",\n"
        << "  \"tail\": " << report.tail << ",\n"
        << "  \"approval_required_events\": " << summary.approval_required_events << ",\n"
        << "  \"approval_token_configured_events\": " << summary.approval_token_configured_events << ",\n"
        << "  \"counts\": ";
    write_tool_log_json_object(out, summary.event_counts, "  ") << ",\n  \"tool_counts\": ";
    write_tool_log_json_object(out, summary.tool_counts, "  ") << ",\n  \"recent_events\": [\n";
    const std::vector<ToolLogEntry> recent = recent_tool_events(summary, report.tail);
    for (std::size_t i = 0; i < recent.size(); ++i) {
        const ToolLogEntry& e = recent[i];
        // Each event stays on a single line of the document. `line` is the position in the log,
        // `source_line` the one recorded inside the entry, with 0 when there was none to use.
        out << "    {\"line\":" << e.line << ",\"source_line\":" << e.source_line << ",\"ts\":" << json_quote(e.ts)
            << ",\"event\":" << json_quote(e.event) << ",\"tool\":" << json_quote(e.tool)
            << ",\"target\":" << json_quote(e.target) << ",\"reason\":" << json_quote(e.reason)
            << ",\"approval_required\":" << json_bool(e.approval_required)
            << ",\"approval_token_configured\":" << json_bool(e.approval_token_configured) << '}'
            << (i + 1 < recent.size() ? ",\n" : "\n");
    }
    out << "  ]\n}\n";
    return out.str();
}

}  // namespace ZevoPkg
