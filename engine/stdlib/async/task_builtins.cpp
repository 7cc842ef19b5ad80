// Starting command and sleep tasks. The inputs are copied into the body as
// plain text or numbers before submission; `task` reports as async_cmd.

#include <cstdint>
#include <string>

#include "stdlib/async/task_bodies.h"
#include "stdlib/async/task_results.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/host/command_text.h"

namespace ZevoStd {

namespace {

// Without a second argument the scope is 0. The index passed on is 1, counted from zero, so a bad
// scope is reported as arg 2.
std::int32_t scope_arg(const char* name, const Value* args, int argc, int line) {
    return argc >= 2 ? async_id_arg(name, args[1], 1, line) : 0;
}

Value b_async_cmd(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 1, 2, line);
    std::string command = checked_command_text(self, args[0], 0, line);
    const std::int32_t scope = scope_arg(self, args, argc, line);
    // The body runs later on another thread, so the lambda owns the moved string and keeps no
    // pointer into args.
    return async_store_task(
        [command = std::move(command)](const AsyncCancellationToken& token) {
            return async_command_body(command, token);
        },
        scope, self, line);
}

// Reads args[0] with no need_args call; the limits 1 and 2 stand in its kEntries row instead, so
// keep the two in step.
Value b_async_sleep(const char* self, const Value* args, int argc, int line) {
    const std::int64_t ms = async_millis_arg(self, "duration", args[0], 0, line);
    const std::int32_t scope = scope_arg(self, args, argc, line);
    return async_store_task([ms](const AsyncCancellationToken& token) { return async_sleep_body(ms, token); },
                            scope, self, line);
}

// The async_cmd and task rows share one function, so a change to its argument handling reaches
// both names.
constexpr BuiltinEntry kEntries[] = {
    named<"async_cmd", b_async_cmd>("async_cmd(command, [scope_id])",
        "Runs a shell command as an async task."),
    alias<"task", "async_cmd", b_async_cmd>("task(command)",
        "Alias for async_cmd."),
    named<"async_sleep", b_async_sleep, 1, 2>("async_sleep(milliseconds, [scope_id])",
        "Starts an async task that finishes after a delay."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> async_task_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
