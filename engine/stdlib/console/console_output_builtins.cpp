// Console printing: joined lines on either stream, unindented writes,
// inspection as text or JSON, assertions, traces and indented groups.

#include <cmath>
#include <iostream>
#include <string>

#include "platform/console.h"
#include "stdlib/console/console_state.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/data/json_io.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

// Serves eight script names in the table below, so a change here changes console_info and
// console_debug as well. With no arguments it writes the indentation and a line feed.
Value b_console_log(const Value* args, int argc, int) {
    console_write_joined_line(std::cout, args, argc, 0);
    return Value::nil();
}

// The same line format as console_log but on stderr, so redirecting stdout does not carry warnings
// and errors along.
Value b_console_warn(const Value* args, int argc, int) {
    console_write_joined_line(std::cerr, args, argc, 0);
    return Value::nil();
}

// Used for text that need not end in a line feed, such as a prompt. Without the flush it could sit
// in the stream buffer until later output pushes it out.
void write_flushed(const std::string& text) {
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.flush();
}

// Takes the group indentation and the single spaces between values from the shared helpers, and
// differs from console_log in leaving out the line feed and flushing.
Value b_console_write(const Value* args, int argc, int) {
    std::string text;
    console_append_indent(text);
    console_join_append(text, args, argc, 0);
    write_flushed(text);
    return Value::nil();
}

Value b_console_raw(const Value* args, int argc, int) {
    std::string text;
    // No indentation, separator or line feed is added, so "a" and "b" come out as "ab" and control
    // sequences pass through unchanged.
    for (int i = 0; i < argc; ++i) args[i].append_to(text);
    write_flushed(text);
    return Value::nil();
}

Value b_console_dir(const char*, const Value* args, int, int) {
    // console_cell_text turns tabs and line breaks into spaces, so the value takes exactly one
    // console line.
    console_write_line(std::cout, console_cell_text(args[0]));
    return Value::nil();
}

Value b_console_dirxml(const char*, const Value* args, int argc, int) {
    // A single value is flattened to one line as in console_dir. Several values are joined as they
    // are, so line breaks inside them are kept.
    if (argc == 1) {
        console_write_line(std::cout, console_cell_text(args[0]));
    } else {
        console_write_joined_line(std::cout, args, argc, 0);
    }
    return Value::nil();
}

// The indent argument of the JSON builtins: 2 when absent, else an integer
// from 0 to 16.
int json_indent(const char* name, const Value* args, int argc, int line) {
    if (argc < 2) return 2;
    const double d = need_num(name, args[1], 1, line);
    // Written as a negated range so that NaN, which fails both comparisons, is rejected too. The
    // range is tested before the cast below because converting an out-of-range double to int is
    // undefined. 2.5 passes the range but differs from its floor of 2, so it throws.
    if (!(d >= 0.0 && d <= 16.0) || std::floor(d) != d) {
        throw JitThrow(std::string(name) + "(): indent must be an integer from 0 to 16", line);
    }
    return static_cast<int>(d);
}

std::string json_text(const Value& v, int indent, int line) {
    // Indent 0 selects the plain stringify routine instead of the pretty printer with a width of
    // zero. Both get the script line for their errors.
    return indent == 0 ? json_stringify_value(v, line) : json_pretty_value(v, indent, 0, line);
}

Value b_console_json(const char* self, const Value* args, int argc, int line) {
    // Checked before the value is serialised, so a bad indent throws with nothing printed. self
    // puts the builtin's name into that message.
    const int indent = json_indent(self, args, argc, line);
    console_write_line(std::cout, json_text(args[0], indent, line));
    return Value::nil();
}

Value b_console_inspect(const char* self, const Value* args, int argc, int line) {
    // Values other than arrays and dicts return their display text, not JSON, and leave before the
    // indent argument is looked at.
    if (!args[0].is_arr() && !args[0].is_dict()) return Value::string(args[0].to_str());
    // Containers go through the same indent rule and JSON routine as console_json, but the text is
    // returned to the script instead of printed.
    const int indent = json_indent(self, args, argc, line);
    return Value::string(json_text(args[0], indent, line));
}

Value b_console_assert(const char*, const Value* args, int argc, int) {
    // A truthy condition ends the call before any message is built, so the message values are not
    // converted to text in that case.
    if (args[0].truthy()) return Value::nil();
    std::string text = "Assertion failed";
    // Message values start at index 1, after the condition: (false, "size", "bad") gives
    // "Assertion failed: size bad". The failure is only reported; the script carries on.
    if (argc > 1) {
        text += ": ";
        console_join_append(text, args, argc, 1);
    }
    text.push_back('\n');
    // Written directly rather than through console_write_line, so the message is not indented
    // inside a group.
    std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    return Value::nil();
}

Value b_console_trace(const Value* args, int argc, int line) {
    std::string text = "Trace";
    const std::string joined = console_join(args, argc, 0);
    if (!joined.empty()) {
        text += ": ";
        text += joined;
    }
    text += " (line ";
    text += std::to_string(line);
    text += ')';
    console_write_line(std::cerr, text);
    return Value::nil();
}

Value b_console_group(const Value* args, int argc, int) {
    std::string label = console_join(args, argc, 0);
    // The label is printed before the push, so it stands at the outer depth and only later lines
    // move in by two spaces. It must also come before the lock, since console_write_line takes the
    // same mutex. Without arguments no line is printed.
    if (argc > 0) console_write_line(std::cout, label);
    std::lock_guard<std::mutex> lock(console_state_mutex());
    // Pushed even when the label is empty, so each console_group_end has a matching entry. The
    // move comes last because the line above still reads the label.
    console_group_push_locked(std::move(label));
    return Value::nil();
}

Value b_console_group_end(const char*, const Value*, int, int) {
    std::lock_guard<std::mutex> lock(console_state_mutex());
    // With no group open the pop does nothing, so a surplus console_group_end leaves the depth at
    // 0.
    console_group_pop_locked();
    return Value::nil();
}

Value b_console_flush(const char*, const Value*, int, int) {
    // console_write_line leaves its text in the stream buffer, so this is how a script forces
    // finished lines out at a chosen moment.
    std::cout.flush();
    std::cerr.flush();
    return Value::nil();
}

Value b_console_beep(const char*, const Value*, int, int) {
    std::cout.put('\a');
    // The bell has no line feed after it, so without the flush it could sound only when later
    // output is sent.
    std::cout.flush();
    return Value::nil();
}

// A redirected output must not collect screen-control bytes.
Value b_console_clear(const char*, const Value*, int, int) {
    if (zevo_stdout_is_terminal()) zevo_cls();
    return Value::nil();
}

// Plain rows name no argument limits, so their functions must cope with argc 0. The named rows for
// dir, dirxml, json, inspect and assert read args[0] without a test and rely on their minimum of
// 1, which must not be lowered alone.
constexpr BuiltinEntry kEntries[] = {
    {"console_log", b_console_log, "console_log(value, ...)",
     "Writes console values to stdout with spaces and a newline."},
    {"console_print", b_console_log, "console_print(value, ...)",
     "Alias for console_log(value, ...)."},
    {"console_write_line", b_console_log, "console_write_line(value, ...)",
     "Writes console values to stdout followed by a newline."},
    {"console_writeln", b_console_log, "console_writeln(value, ...)",
     "Alias for console_write_line(value, ...)."},
    {"console_println", b_console_log, "console_println(value, ...)",
     "Alias for console_write_line(value, ...)."},
    {"console_line", b_console_log, "console_line([value, ...])",
     "Writes one console line."},
    {"console_info", b_console_log, "console_info(value, ...)",
     "Writes an informational console line to stdout."},
    {"console_debug", b_console_log, "console_debug(value, ...)",
     "Writes a debug console line to stdout."},
    {"console_warn", b_console_warn, "console_warn(value, ...)",
     "Writes a warning console line to stderr."},
    {"console_warning", b_console_warn, "console_warning(value, ...)",
     "Alias for console_warn(value, ...)."},
    {"console_error", b_console_warn, "console_error(value, ...)",
     "Writes an error console line to stderr."},
    {"console_exception", b_console_warn, "console_exception(value, ...)",
     "Alias for console_error(value, ...)."},
    {"console_write", b_console_write, "console_write(value, ...)",
     "Writes console values to stdout without a newline."},
    {"console_raw", b_console_raw},
    named<"console_dir", b_console_dir, 1, 2>("console_dir(value, [options])",
        "Writes the display text of a value."),
    named<"console_dirxml", b_console_dirxml, 1, -1>("console_dirxml(value, ...)",
        "Writes the display text of values."),
    named<"console_json", b_console_json, 1, 2>(),
    named<"console_inspect", b_console_inspect, 1, 2>(),
    named<"console_assert", b_console_assert, 1, -1>("console_assert(condition, [message...])",
        "Writes an assertion failure to stderr when condition is false."),
    {"console_trace", b_console_trace, "console_trace([message...])",
     "Writes a trace line with the current runtime line."},
    {"console_group", b_console_group, "console_group([label...])",
     "Starts an indented console output group."},
    {"console_group_collapsed", b_console_group, "console_group_collapsed([label...])",
     "Alias for console_group in terminal output."},
    named<"console_group_end", b_console_group_end, 0, 0>("console_group_end()",
        "Ends the innermost console output group."),
    named<"console_flush", b_console_flush, 0, 0>(),
    named<"console_beep", b_console_beep, 0, 0>(),
    named<"console_clear", b_console_clear, 0, 0>("console_clear()",
        "Clears an interactive terminal."),
    alias<"cls", "console_clear", b_console_clear, 0, 0>("cls()",
        "Clears an interactive terminal. Alias for console_clear()."),
};

}  // namespace

// Refers to the static table above rather than to a copy, so callers may keep the span.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> console_output_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
