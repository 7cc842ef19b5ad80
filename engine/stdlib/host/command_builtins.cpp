// Builtins that run shell commands, quote their arguments and find programs
// along PATH.

#include <string>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/host/command_runner.h"
#include "stdlib/host/command_text.h"
#include "base/path_lookup.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Runs the command with its standard error joined to the captured output.
// The braces make the redirection cover the whole command: a bare "2>&1"
// would bind only to the last simple command of a list or pipeline. The
// newline ends a trailing comment before the closing brace.
CommandCapture run_joined(const std::string& command) {
    // The wrapper adds nine characters, so the reserve of ten extra lets the text be built without
    // regrowing. For "ls" the shell receives "{ ls", a newline, then "} 2>&1".
    std::string text;
    text.reserve(command.size() + 10);
    text += "{ ";
    text += command;
    text += "\n} 2>&1";
    return run_capture_command_status(text);
}

// Records the command as the script gave it, not the wrapped text that ran. The capture is taken
// by rvalue so that a possibly large output is moved into the string value; it must not be read
// after this call.
Value outcome_dict(const std::string& command, CommandCapture&& capture) {
    GCDict* d = GC::allocate<GCDict>();
    d->entries["command"] = Value::string(command);
    d->entries["exit_code"] = Value::number(capture.status);
    d->entries["ok"] = Value::boolean(capture.status == 0);
    d->entries["output"] = Value::string(std::move(capture.output));
    return Value::object(d);
}

// A nonzero exit status is a normal result here, reported through exit_code and ok. Use the
// checked variant when failure should stop the script.
Value b_cmd_run(const char* self, const Value* args, int, int line) {
    const std::string command = checked_command_text(self, args[0], 0, line);
    return outcome_dict(command, run_joined(command));
}

// Throws on any nonzero status, so a dictionary returned from here always has ok set to true.
Value b_cmd_run_checked(const char* self, const Value* args, int, int line) {
    const std::string command = checked_command_text(self, args[0], 0, line);
    CommandCapture capture = run_joined(command);
    if (capture.status != 0) {
        std::string msg = std::string(self) + "(): command failed with exit code " + std::to_string(capture.status);
        // Standard error was joined to the output, so the command's own diagnostics appear in the
        // message. With no output the message ends after the exit code, without a dangling colon.
        if (!capture.output.empty()) {
            msg += ": ";
            msg += capture.output;
        }
        throw JitThrow(std::move(msg), line);
    }
    return outcome_dict(command, std::move(capture));
}

Value b_cmd_quote(const char* self, const Value* args, int, int line) {
    return Value::string(shell_quote_arg(need_str_ref(self, args[0], 0, line)));
}

// Each element is quoted separately, so one containing spaces still reaches the shell as a single
// argument. Elements are not converted: a number throws instead of being formatted. An empty array
// gives empty text.
Value b_cmd_join(const char* self, const Value* args, int, int line) {
    const GCArray* arr = need_arr(self, args[0], 0, line);
    std::string out;
    bool first = true;
    for (const Value& v : arr->elements) {
        if (!v.is_str()) throw JitThrow(std::string(self) + "(): all args must be strings", line);
        // A flag marks the first element, so the separator depends on position and not on whether
        // out is still empty.
        if (!first) out += ' ';
        first = false;
        out += shell_quote_arg(v.as_string()->str);
    }
    return Value::string(std::move(out));
}

// Uses the same lookup as which, so it is true exactly when which would return nonempty text for
// that name.
Value b_cmd_exists(const char* self, const Value* args, int, int line) {
    return Value::boolean(!find_command_on_path(need_str_ref(self, args[0], 0, line)).empty());
}

Value b_which(const char* self, const Value* args, int, int line) {
    return Value::string(find_command_on_path(need_str_ref(self, args[0], 0, line)));
}

// command_exists shares its function and bounds with cmd_exists; change both entries together.
constexpr BuiltinEntry kEntries[] = {
    named<"cmd_run", b_cmd_run, 1, 1>("cmd_run(command)",
        "Runs a shell command and returns {command, exit_code, ok, output}."),
    named<"cmd_run_checked", b_cmd_run_checked, 1, 1>("cmd_run_checked(command)",
        "Runs a shell command and fails unless it exits with status 0."),
    named<"cmd_quote", b_cmd_quote, 1, 1>("cmd_quote(text)",
        "Quotes text as one shell argument."),
    named<"cmd_join", b_cmd_join, 1, 1>("cmd_join(args)",
        "Quotes and joins arguments into one shell command line."),
    named<"cmd_exists", b_cmd_exists, 1, 1>("cmd_exists(command)",
        "Checks whether a command is found on PATH."),
    alias<"command_exists", "cmd_exists", b_cmd_exists, 1, 1>("command_exists(command)",
        "Alias for cmd_exists."),
    named<"which", b_which, 1, 1>("which(name)",
        "Returns the full path of a command found on PATH, or empty text."),
};

}  // namespace

// The span points into kEntries, which has static storage, so it stays valid after the call
// returns.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> command_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
