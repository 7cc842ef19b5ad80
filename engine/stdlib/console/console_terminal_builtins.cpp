// Terminal queries on standard output. Output that is no terminal (a file,
// a pipe) answers false and sizes of 0; the queries never fail.

#include "platform/console.h"
#include "stdlib/console/console_terminal.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "vm/objects.h"

namespace ZevoStd {

void console_put_terminal_size(GCDict* d) {
    // One size query supplies both width and height, so the two belong together. The terminal
    // check is a separate question to the platform layer. Values already in d under these three
    // keys are replaced.
    const ZevoTerminalSize size = zevo_stdout_size();
    d->entries["width"] = Value::number(size.width);
    d->entries["height"] = Value::number(size.height);
    d->entries["is_tty"] = Value::boolean(zevo_stdout_is_terminal());
}

namespace {

Value b_console_is_tty(const char*, const Value*, int, int) {
    return Value::boolean(zevo_stdout_is_terminal());
}

Value b_console_width(const char*, const Value*, int, int) {
    // Asked anew on each call and not stored here, so a script should call again after the window
    // changes size instead of keeping an old number.
    return Value::number(zevo_stdout_size().width);
}

Value b_console_height(const char*, const Value*, int, int) {
    return Value::number(zevo_stdout_size().height);
}

Value b_console_size(const char*, const Value*, int, int) {
    // The dict is created here, but its fields come from the helper shared with console_status, so
    // a key added there appears in both results.
    GCDict* d = GC::allocate<GCDict>();
    console_put_terminal_size(d);
    return Value::object(d);
}

// Every row takes no arguments, which lets the functions above ignore args and argc.
constexpr BuiltinEntry kEntries[] = {
    named<"console_is_tty", b_console_is_tty, 0, 0>("console_is_tty()",
        "Checks whether stdout is an interactive terminal."),
    named<"console_width", b_console_width, 0, 0>("console_width()",
        "Returns terminal width in columns, or 0 when unknown."),
    named<"console_height", b_console_height, 0, 0>("console_height()",
        "Returns terminal height in rows, or 0 when unknown."),
    named<"console_size", b_console_size, 0, 0>("console_size()",
        "Returns terminal width, height and whether stdout is a terminal."),
};

}  // namespace

// The entries live in static storage, so the span does not expire.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> console_terminal_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
