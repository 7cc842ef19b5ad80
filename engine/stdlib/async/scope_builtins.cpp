// Task scopes for scripts: open, attach, cancel, status, close and join.
// Closing or joining forgets the scope and every member; only the summary
// (or the first member failure) comes back.

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/async/scope_values.h"
#include "stdlib/async/task_results.h"
#include "stdlib/core/checkers.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

// Counts the members by state and builds the dict that both the status builtin and a timed-out
// close return. States are read one after another while tasks may still run, so the counts need
// not describe a single instant.
Value async_scope_status_value(std::int32_t id, bool known, bool open, const std::vector<AsyncTaskPtr>& members) {
    std::int32_t queued = 0, running = 0, ready = 0, succeeded = 0, failed = 0, cancelled = 0;
    for (const AsyncTaskPtr& task : members) {
        switch (async_task_state(*task)) {
        case AsyncTaskState::Queued: ++queued; break;
        case AsyncTaskState::Running: ++running; break;
        // Each finished state also adds to ready, so ready is the sum of succeeded, failed and
        // cancelled. One queued, one running, two succeeded and one failed give total 5 and ready
        // 3.
        case AsyncTaskState::Succeeded: ++ready, ++succeeded; break;
        case AsyncTaskState::Failed: ++ready, ++failed; break;
        case AsyncTaskState::Cancelled: ++ready, ++cancelled; break;
        }
    }
    GCDict* d = GC::allocate<GCDict>();
    auto& e = d->entries;
    e["id"] = Value::number(id);
    e["known"] = Value::boolean(known);
    // Both flags depend on known, so an unknown scope shows neither open nor closing, whatever
    // open holds.
    e["open"] = Value::boolean(known && open);
    e["closing"] = Value::boolean(known && !open);
    e["total"] = Value::number(static_cast<double>(members.size()));
    e["queued"] = Value::number(queued);
    e["running"] = Value::number(running);
    e["ready"] = Value::number(ready);
    e["succeeded"] = Value::number(succeeded);
    e["failed"] = Value::number(failed);
    e["cancelled"] = Value::number(cancelled);
    return Value::object(d);
}

// Serves both close and join, which differ only in whether the members are asked to cancel. There
// are three ways out: a summary dict when the scope closed, a script error for a failed member or
// an unknown scope, and a status dict when the time ran out.
Value async_close_scope_value(const char* name, const Value* args, int argc, int line, bool cancel) {
    need_args(name, argc, 1, 2, line);
    const std::int32_t id = async_id_arg(name, args[0], 0, line);
    // Without a second argument, -1 is passed on to mean no time limit.
    const std::int64_t timeout = argc == 2 ? async_millis_arg(name, "timeout", args[1], 1, line) : -1;
    AsyncRuntime& runtime = async_runtime();
    AsyncScopeCloseSummary summary;
    bool found = false;
    // A false return has two causes, and found tells them apart: an unknown scope, or one whose
    // members did not finish in time.
    if (runtime.close_scope(id, cancel, timeout, summary, found)) {
        // By now the scope is closed, so the script cannot ask again after this error, and the
        // other counts are lost with it. Cancelled members alone do not raise it. A join whose
        // member 7 failed with "boom" reports "async_scope_join(): child task 7 failed: boom".
        if (summary.failed > 0) {
            std::string msg(name);
            msg += "(): child task " + std::to_string(summary.first_failed_id) + " failed";
            if (!summary.first_error.empty()) msg += ": " + summary.first_error;
            throw JitThrow(std::move(msg), line);
        }
        GCDict* d = GC::allocate<GCDict>();
        auto& e = d->entries;
        e["id"] = Value::number(summary.scope_id);
        e["closed"] = Value::boolean(true);
        e["timed_out"] = Value::boolean(false);
        e["total"] = Value::number(summary.total);
        e["succeeded"] = Value::number(summary.succeeded);
        e["failed"] = Value::number(summary.failed);
        e["cancelled"] = Value::number(summary.cancelled);
        return Value::object(d);
    }
    if (!found) async_throw(name, "(): unknown scope id", line);
    bool open = false;
    std::vector<AsyncTaskPtr> members;
    // This is a second look, made after close_scope returned, and the scope may have changed in
    // between. That is why known comes from this call and not from found.
    const bool known = runtime.scope_snapshot(id, open, members);
    Value status = async_scope_status_value(id, known, open, members);
    // The status dict is extended with the two keys that the summary also has, so a script can
    // test closed or timed_out on either result.
    status.as_dict()->entries["closed"] = Value::boolean(false);
    status.as_dict()->entries["timed_out"] = Value::boolean(true);
    return status;
}

namespace {

Value b_async_scope_open(const char* self, const Value*, int, int line) {
    return Value::number(async_runtime().open_scope(self, line));
}

Value b_async_scope_attach(const char* self, const Value* args, int, int line) {
    const std::int32_t scope = async_id_arg(self, args[0], 0, line);
    const std::int32_t task = async_id_arg(self, args[1], 1, line);
    return Value::boolean(async_runtime().attach_to_scope(scope, task, self, line));
}

Value b_async_scope_cancel(const char* self, const Value* args, int, int line) {
    const std::int32_t scope = async_id_arg(self, args[0], 0, line);
    return Value::number(async_runtime().cancel_scope(scope, self, line));
}

// An unknown scope is not an error here, unlike in close and join: the script gets a dict whose
// known entry is false.
Value b_async_scope_status(const char* self, const Value* args, int, int line) {
    const std::int32_t scope = async_id_arg(self, args[0], 0, line);
    bool open = false;
    std::vector<AsyncTaskPtr> members;
    const bool known = async_runtime().scope_snapshot(scope, open, members);
    return async_scope_status_value(scope, known, open, members);
}

// Passing true requests cancellation before the wait, so members that are still running may end as
// cancelled.
Value b_async_scope_close(const char* self, const Value* args, int argc, int line) {
    return async_close_scope_value(self, args, argc, line, true);
}

// Passing false leaves the members to run to their own end; without a time limit this waits as
// long as the slowest one takes.
Value b_async_scope_join(const char* self, const Value* args, int argc, int line) {
    return async_close_scope_value(self, args, argc, line, false);
}

// Close and join carry no argument counts because async_close_scope_value checks for one or two
// itself. The other functions read args unchecked and depend on the counts given here.
constexpr BuiltinEntry kEntries[] = {
    named<"async_scope_open", b_async_scope_open, 0, 0>("async_scope_open()",
        "Opens a task scope and returns its id."),
    named<"async_scope_attach", b_async_scope_attach, 2, 2>("async_scope_attach(scope_id, task_id)",
        "Adds an async task to a scope."),
    named<"async_scope_cancel", b_async_scope_cancel, 1, 1>("async_scope_cancel(scope_id)",
        "Requests cancellation of every task in a scope."),
    named<"async_scope_status", b_async_scope_status, 1, 1>("async_scope_status(scope_id)",
        "Returns the status counts of a task scope."),
    named<"async_scope_close", b_async_scope_close>("async_scope_close(scope_id, [milliseconds])",
        "Cancels the tasks of a scope, waits for them and closes it."),
    named<"async_scope_join", b_async_scope_join>("async_scope_join(scope_id, [milliseconds])",
        "Waits for the tasks of a scope and closes it."),
};

}  // namespace

// The span refers to the constant table above, which lives as long as the program, so callers may
// keep it.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> async_scope_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
