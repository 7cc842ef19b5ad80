// Inspecting and managing the task table: status, pending, cancel,
// cancelled, forget, cleanup, configure and limits.

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/async/task_results.h"
#include "stdlib/core/checkers.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The lookup result is passed on untested, so async_status_dict has to handle an id without a
// task; the id goes along because a null task could not supply it.
Value b_async_status(const char* self, const Value* args, int, int line) {
    const std::int32_t id = async_id_arg(self, args[0], 0, line);
    return async_status_dict(id, async_runtime().find(id));
}

// No task is filtered out by state: each one in the snapshot gets an entry, whatever the
// function's name suggests.
Value b_async_pending(const char*, const Value*, int, int) {
    GCArray* out = GC::allocate<GCArray>();
    for (const AsyncTaskPtr& task : async_runtime().snapshot_tasks()) {
        out->elements.push_back(async_status_dict(task->id, task));
    }
    return Value::object(out);
}

Value b_async_cancel(const char* self, const Value* args, int, int line) {
    return Value::boolean(async_runtime().cancel(async_id_arg(self, args[0], 0, line)));
}

// False covers both an unknown id and a task in any other state, so it does not prove that the
// task exists.
Value b_async_cancelled(const char* self, const Value* args, int, int line) {
    const AsyncTaskPtr task = async_runtime().find(async_id_arg(self, args[0], 0, line));
    return Value::boolean(task && async_task_state(*task) == AsyncTaskState::Cancelled);
}

// An unknown id gives false before erase_terminal is reached. That is also the answer when the
// runtime declines to erase, so a script cannot tell the two cases apart.
Value b_async_forget(const char* self, const Value* args, int, int line) {
    const std::int32_t id = async_id_arg(self, args[0], 0, line);
    AsyncRuntime& runtime = async_runtime();
    const AsyncTaskPtr task = runtime.find(id);
    return Value::boolean(task && runtime.erase_terminal(id, task));
}

Value b_async_cleanup(const char*, const Value*, int, int) {
    return Value::number(static_cast<double>(async_runtime().cleanup()));
}

// Both arguments pass all their checks before the runtime is touched, so a bad queue capacity
// never leaves a new worker count behind. A refusal by the runtime is thrown, which means a script
// that gets a value back always gets true.
Value b_async_configure(const char* self, const Value* args, int, int line) {
    // need_positive_int saturates at 32 bits, so the ranges are judged on
    // the doubles: 3e9 workers is "above 256", not a wrapped count.
    need_positive_int(self, args[0], 0, line);
    // Called only for its check, with the result dropped; as_num below relies on both arguments
    // having passed as numbers.
    need_positive_int(self, args[1], 1, line);
    const double workers = args[0].as_num();
    const double queue = args[1].as_num();
    if (workers > 256) throw JitThrow(std::string(self) + "(): workers must be 1..256", line);
    if (queue > 1000000) throw JitThrow(std::string(self) + "(): queue capacity must be 1..1000000", line);
    // The upper bounds must be tested before these casts, because converting a double that the
    // integer type cannot hold is undefined.
    if (!async_runtime().configure(static_cast<std::uint64_t>(workers), static_cast<std::uint64_t>(queue))) {
        throw JitThrow(std::string(self) + "(): requires no tracked tasks or open scopes", line);
    }
    return Value::boolean(true);
}

Value b_async_limits(const char*, const Value*, int, int) {
    // The figures are all taken from this one copy, so the sum below uses the same worker and
    // queue limits that are reported.
    const AsyncLimits l = async_runtime().limits();
    GCDict* d = GC::allocate<GCDict>();
    // Counts become doubles, which hold whole numbers exactly up to 2^53.
    auto put = [d](const char* key, std::uint64_t v) { d->entries[key] = Value::number(static_cast<double>(v)); };
    put("max_workers", l.max_workers);
    put("max_queue", l.max_queue);
    // Derived rather than stored: 4 workers and a queue of 100 give 104, one task for each worker
    // plus a full queue.
    put("max_tracked", l.max_workers + l.max_queue);
    put("queued", l.queued);
    put("running", l.running);
    put("tracked", l.tracked);
    put("scopes", l.scopes);
    put("max_retained_bytes", l.max_retained_bytes);
    put("retained_bytes", l.retained_bytes);
    return Value::object(d);
}

// The two numbers in each entry are the least and most arguments accepted. The functions above
// index args without looking at the count, so these must stay in step with them: b_async_configure
// reads args[1] and needs its 2.
constexpr BuiltinEntry kEntries[] = {
    named<"async_status", b_async_status, 1, 1>("async_status(task_id)",
        "Returns the status dictionary of an async task."),
    named<"async_pending", b_async_pending, 0, 0>("async_pending()",
        "Returns the status of every tracked async task."),
    named<"async_cancel", b_async_cancel, 1, 1>("async_cancel(task_id)",
        "Requests cancellation of an async task."),
    named<"async_cancelled", b_async_cancelled, 1, 1>("async_cancelled(task_id)",
        "Checks whether an async task was cancelled."),
    named<"async_forget", b_async_forget, 1, 1>("async_forget(task_id)",
        "Drops a finished async task without reading its result."),
    named<"async_cleanup", b_async_cleanup, 0, 0>("async_cleanup()",
        "Drops every finished async task and returns how many."),
    named<"async_configure", b_async_configure, 2, 2>("async_configure(workers, queue_capacity)",
        "Sets the async worker count and queue capacity."),
    named<"async_limits", b_async_limits, 0, 0>("async_limits()",
        "Returns the async worker, queue and task limits."),
};

}  // namespace

// The span points at kEntries, which has static storage, so it stays valid for the life of the
// program.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> async_admin_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
