// The log builtins: records at the four fixed levels or any named level,
// and the level, JSON and file settings.

#include <string>

#include "stdlib/console/console_state.h"
#include "stdlib/console/log_emit.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

// Indexed by the template argument of b_log_at. The order must match the rows at the end of the
// file, where log_debug uses 0 and log_error uses 3.
constexpr const char* kFixedLevels[] = {"DEBUG", "INFO", "WARN", "ERROR"};

// log_debug, log_info, log_warn and log_error: every argument, joined.
template <int Level>
Value b_log_at(const Value* args, int argc, int line) {
    // The arguments are joined before log_emit compares levels, so a script pays for the
    // conversion even when the record is dropped. Nil stands for no fields.
    log_emit(kFixedLevels[Level], console_join(args, argc, 0), Value::nil(), line);
    return Value::nil();
}

Value b_log_event(const char* self, const Value* args, int argc, int line) {
    // Checked first, so a wrong third argument throws before anything is written.
    if (argc == 3 && !args[2].is_dict()) throw JitThrow(std::string(self) + "(): fields must be a dictionary", line);
    const std::string message = args[1].to_str();
    std::string level = need_str(self, args[0], 0, line);
    // Only ASCII letters are raised, and the name is not compared with a list: "audit" becomes
    // "AUDIT", which log_emit ranks like INFO. "warning" is written as "WARNING" but ranks with
    // WARN.
    for (char& c : level) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
    log_emit(level, message, argc == 3 ? args[2] : Value::nil(), line);
    return Value::nil();
}

Value set_level(const Value& arg, int line) {
    // A fixed name, so a bad argument given to log_level is also reported under log_set_level.
    static constexpr const char* kName = "log_set_level";
    const std::string canonical = log_canonical_level(need_str_ref(kName, arg, 0, line));
    // An empty result marks an unknown name. The throw comes before the store, so the previous
    // level stays in force.
    if (canonical.empty()) {
        throw JitThrow("log_set_level(): level must be TRACE, DEBUG, INFO, WARN, ERROR, FATAL, or OFF", line);
    }
    log_store_level(canonical);
    // Returns the stored spelling, not the caller's: "warning" yields "WARN".
    return Value::string(canonical);
}

Value b_log_set_level(const char*, const Value* args, int, int line) {
    return set_level(args[0], line);
}

Value b_log_get_level(const char*, const Value*, int, int) {
    return Value::string(log_get_level());
}

Value b_log_level(const char*, const Value* args, int argc, int line) {
    // One function serves as getter and setter. With an argument it returns the new level, not the
    // one it replaced.
    return argc == 1 ? set_level(args[0], line) : Value::string(log_get_level());
}

Value b_log_set_json(const char*, const Value* args, int, int) {
    // Any value is accepted by its truthiness, and the resulting setting is returned as a boolean.
    return Value::boolean(log_store_json(args[0].truthy()));
}

Value b_log_set_file(const char* self, const Value* args, int argc, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    // Leaving out the second argument appends. Only an explicit false value empties the file.
    const bool append = argc < 2 || args[1].truthy();
    log_store_file(self, path, append, line);
    // Reached only when log_store_file did not throw, so the builtin returns true or raises an
    // error, never false.
    return Value::boolean(true);
}

// The number in each b_log_at row picks the level, so it has to agree with the script name beside
// it. log_event reads args[0] and args[1] untested and relies on its minimum of 2.
constexpr BuiltinEntry kEntries[] = {
    {"log_debug", b_log_at<0>, "log_debug(message, ...)",
     "Writes a DEBUG log record of its arguments joined by spaces."},
    {"log_info", b_log_at<1>, "log_info(message, ...)",
     "Writes an INFO log record of its arguments joined by spaces."},
    {"log_warn", b_log_at<2>, "log_warn(message, ...)",
     "Writes a WARN log record of its arguments joined by spaces."},
    {"log_error", b_log_at<3>, "log_error(message, ...)",
     "Writes an ERROR log record of its arguments joined by spaces."},
    named<"log_event", b_log_event, 2, 3>("log_event(level, message, [fields])",
        "Writes a log record with a level and optional fields."),
    named<"log_set_level", b_log_set_level, 1, 1>("log_set_level(level)",
        "Sets the minimum log level."),
    named<"log_get_level", b_log_get_level, 0, 0>("log_get_level()",
        "Returns the current minimum log level."),
    named<"log_level", b_log_level, 0, 1>("log_level([level])",
        "Gets or sets the current minimum log level."),
    named<"log_set_json", b_log_set_json, 1, 1>("log_set_json(enabled)",
        "Switches log output between text lines and JSON lines."),
    named<"log_set_file", b_log_set_file, 1, 2>("log_set_file(path, [append])",
        "Sends log output to a file as well as stdout."),
};

}  // namespace

// Gives access to the static table above without copying it.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> log_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
