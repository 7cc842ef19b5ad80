// Text of the debug protocol: breakpoint lists in, event lines out.
#include <charconv>

#include "base/report_text.h"
#include "cli/debug_protocol.h"
#include "frontend/ast_json.h"

namespace zevo::cli {

namespace {

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Like the standard string-to-int conversion: leading white space, one
// optional sign, digits; whatever follows is ignored.
bool piece_to_int(std::string_view piece, std::int32_t& out) {
    // The number is built in 64 bits and narrowed at the end. For "-2147483648" the magnitude
    // 2147483648 does not fit 32 signed bits, but its negated value does and is accepted.
    std::size_t i = 0;
    while (i < piece.size() && is_c_space(piece[i])) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) {
        negative = piece[i] == '-';
        ++i;
    }
    // from_chars takes a minus sign of its own, so a digit is required here first; otherwise "--5"
    // would be read as 5.
    if (i >= piece.size() || piece[i] < '0' || piece[i] > '9') return false;
    std::int64_t magnitude = 0;
    const char* first = piece.data() + i;
    const char* last = piece.data() + piece.size();
    auto [end, ec] = std::from_chars(first, last, magnitude);
    (void)end;
    // Digits too many even for 64 bits end here as a range error; the check below handles the rest
    // of the overflow.
    if (ec != std::errc()) return false;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

// Recurses through children, so nested values become nested arrays; an empty list gives "[]".
void write_vars(std::string& out, const std::vector<JitDebugVar>& vars) {
    out += '[';
    for (std::size_t i = 0; i < vars.size(); ++i) {
        if (i) out += ',';
        const JitDebugVar& v = vars[i];
        out += "{\"name\":";
        write_debug_json_string(out, v.name);
        out += ",\"value\":";
        write_debug_json_string(out, v.value);
        // The key is left out for a variable without children, so a reader must treat it as
        // optional.
        if (!v.children.empty()) {
            out += ",\"children\":";
            write_vars(out, v.children);
        }
        out += '}';
    }
    out += ']';
}

}  // namespace

// The list "12, 7x,,0,12" gives {12, 7}: the space and the "x" are ignored, the empty piece holds
// no digit, 0 is below 1, and the set drops the repeated 12.
std::unordered_set<std::int32_t> parse_debug_breakpoints(const char* value) {
    std::unordered_set<std::int32_t> lines;
    if (!value) return lines;
    std::string_view rest(value);
    for (;;) {
        const std::size_t comma = rest.find(',');
        std::int32_t line = 0;
        if (piece_to_int(rest.substr(0, comma), line) && line >= 1) lines.insert(line);
        // The last piece must leave the loop here: npos + 1 wraps to 0, so nothing would be
        // removed and the same piece would be read forever.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return lines;
}

void write_debug_json_string(std::string& out, const std::string& text) {
    out += '"';
    // The repair comes first, so the escaper works on well-formed UTF-8.
    out += json_escape_text(ZevoStd::utf8_repaired(text));
    out += '"';
}

std::string debug_vars_json(const std::vector<JitDebugVar>& vars) {
    std::string out;
    write_vars(out, vars);
    return out;
}

// Locals appear twice: under each entry of "frames", and at the top level for the snapshot itself.
// Every free text goes through the string writer, which keeps the event on one line.
std::string debug_stopped_json(const std::string& reason, const JitDebugSnapshot& s, const std::string& description) {
    std::string out = "{\"event\":\"stopped\",\"reason\":";
    write_debug_json_string(out, reason);
    out += ",\"line\":" + std::to_string(s.line);
    out += ",\"ip\":" + std::to_string(s.ip);
    out += ",\"function\":";
    write_debug_json_string(out, s.function);
    out += ",\"description\":";
    write_debug_json_string(out, description);
    out += ",\"frames\":[";
    for (std::size_t i = 0; i < s.frames.size(); ++i) {
        if (i) out += ',';
        out += "{\"name\":";
        write_debug_json_string(out, s.frames[i].function);
        out += ",\"line\":" + std::to_string(s.frames[i].line);
        out += ",\"locals\":";
        write_vars(out, s.frames[i].locals);
        out += '}';
    }
    out += "],\"globals\":";
    write_vars(out, s.globals);
    out += ",\"locals\":";
    write_vars(out, s.locals);
    out += '}';
    return out;
}

}  // namespace zevo::cli
