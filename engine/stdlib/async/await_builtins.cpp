// Waiting for tasks and reading their outcomes: one task, with or without a
// time limit, every task of a list, the first finished one of a list, and
// the non-waiting readiness checks. Every outcome read consumes its task;
// waiting never cancels. Messages name the async_ form of each builtin.

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/async/task_results.h"
#include "stdlib/core/checkers.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

using Tracked = std::vector<std::pair<std::int32_t, AsyncTaskPtr>>;

// The runtime answers an id it does not hold with an empty handle. Turning that into a script
// error here, under the calling builtin's name, lets every caller dereference the result without a
// check.
AsyncTaskPtr find_or_fail(AsyncRuntime& runtime, const char* name, std::int32_t id, int line) {
    AsyncTaskPtr task = runtime.find(id);
    if (!task) async_throw(name, "(): unknown task id", line);
    return task;
}

// A deadline without a value never passes, so an unlimited wait keeps looping; the exact instant
// of the deadline already counts as passed.
bool passed(const AsyncDeadline& deadline) { return deadline && AsyncClock::now() >= *deadline; }

// Waits for any task to finish, at most until the deadline's whole
// milliseconds have passed from now, and never less than 1 ms.
void wait_slice(AsyncRuntime& runtime, std::uint64_t snapshot, const AsyncDeadline& deadline) {
    if (!deadline) {
        runtime.wait_finished_change(snapshot, std::nullopt);
        return;
    }
    const AsyncClock::time_point now = AsyncClock::now();
    // The cast drops the fraction: with 2.7 ms left the wait is 2 ms, and with 0.4 ms left it
    // would be 0, which the next line raises to 1. A slice can therefore end slightly before the
    // deadline, so callers check the time again and loop. The floor also covers a deadline that
    // passed since the caller looked.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now);
    left = std::max(left, std::chrono::milliseconds(1));
    runtime.wait_finished_change(snapshot, now + left);
}

// The default sits in the third position for all the timed builtins; when the script leaves it
// out, running out of time yields nil.
Value default_arg(const Value* args, int argc) { return argc >= 3 ? args[2] : Value::nil(); }

Value b_async_await(const char* self, const Value* args, int, int line) {
    const std::int32_t id = async_id_arg(self, args[0], 0, line);
    AsyncRuntime& runtime = async_runtime();
    const AsyncTaskPtr task = find_or_fail(runtime, self, id, line);
    async_wait_terminal(*task, std::nullopt);
    return async_consume_result(runtime, self, line, task);
}

Value b_async_await_timeout(const char* self, const Value* args, int argc, int line) {
    const std::int32_t id = async_id_arg(self, args[0], 0, line);
    const std::int64_t ms = async_millis_arg(self, "timeout", args[1], 1, line);
    AsyncRuntime& runtime = async_runtime();
    const AsyncTaskPtr task = find_or_fail(runtime, self, id, line);
    // On a timeout the function leaves before async_consume_result, so the task stays registered
    // and a later call can still wait for it and read its outcome.
    if (!async_wait_terminal(*task, async_deadline_after_ms(ms))) return default_arg(args, argc);
    return async_consume_result(runtime, self, line, task);
}

// Every element read and looked up before any waiting: repeated or unknown
// ids fail with nothing touched.
Tracked listed_tasks(AsyncRuntime& runtime, const GCArray& ids, int line) {
    // The name is fixed instead of passed in, so a bad list is reported as async_all even when
    // b_async_all_timeout led here.
    static constexpr const char* kName = "async_all";
    Tracked tasks;
    tasks.reserve(ids.elements.size());
    std::unordered_set<std::int32_t> seen;
    for (const Value& v : ids.elements) {
        const std::int32_t id = async_id_arg(kName, v, 0, line);
        // The insert reports false for an id already in the set: the list [3, 5, 3] fails at its
        // third element.
        if (!seen.insert(id).second) async_throw(kName, "(): duplicate task id", line);
        tasks.emplace_back(id, find_or_fail(runtime, kName, id, line));
    }
    return tasks;
}

// Works in four steps whose order matters: resolve the whole list, wait for each task in turn,
// remove them all from the runtime together, and only then take the outcomes. Waiting one by one
// takes no longer than the slowest task needs, and results follow list order, not finishing order.
Value await_all(AsyncRuntime& runtime, const GCArray& ids, int line) {
    static constexpr const char* kName = "async_all";
    const Tracked tasks = listed_tasks(runtime, ids, line);
    GCArray* out = GC::allocate<GCArray>();
    // An empty list gives an empty array at once, with no wait and no removal.
    if (tasks.empty()) return Value::object(out);
    for (const auto& entry : tasks) async_wait_terminal(*entry.second, std::nullopt);
    // While this call waited, another reader may have consumed one of the tasks. The check comes
    // before any outcome is taken, so such a call ends without handing out a partial set of
    // results.
    if (!runtime.erase_all_terminal(tasks)) async_throw(kName, "(): one or more tasks were already consumed", line);
    // Every task is consumed now; the first failure in list order wins.
    std::string first_failure;
    bool failed = false;
    out->elements.reserve(tasks.size());
    for (const auto& entry : tasks) {
        try {
            out->elements.push_back(Value::string(async_take_result_or_throw(kName, line, *entry.second)));
        } catch (JitThrow& e) {
            // The loop goes on after a failure so that every outcome is taken, but only the first
            // message is kept. The separate flag is needed because a message may be empty and so
            // cannot tell whether something failed.
            if (!failed) first_failure = std::move(e.message);
            failed = true;
        }
    }
    if (failed) throw JitThrow(std::move(first_failure), line);
    return Value::object(out);
}

Value b_async_all(const char* self, const Value* args, int, int line) {
    return await_all(async_runtime(), *need_arr(self, args[0], 0, line), line);
}

// Looks at the states in rounds and sleeps between them, consuming nothing until the whole list is
// finished. Each round restarts at the first element and stops at the first unfinished task, so a
// bad id behind it goes unnoticed for now: with 4 still running and 99 unknown, [4, 99] and a
// limit of 0 returns the default, not an error.
Value b_async_all_timeout(const char* self, const Value* args, int argc, int line) {
    const GCArray* ids = need_arr(self, args[0], 0, line);
    const std::int64_t ms = async_millis_arg(self, "timeout", args[1], 1, line);
    const AsyncDeadline deadline = async_deadline_after_ms(ms);
    AsyncRuntime& runtime = async_runtime();
    for (;;) {
        // The count must be read before the states. A task that finishes between the look and the
        // sleep then makes the snapshot out of date, and the wait can notice it; read afterwards,
        // that finish would be missed.
        const std::uint64_t snapshot = runtime.finished_count();
        bool all_done = true;
        for (const Value& v : ids->elements) {
            const std::int32_t id = async_id_arg(self, v, 0, line);
            if (!async_state_terminal(async_task_state(*find_or_fail(runtime, self, id, line)))) {
                all_done = false;
                break;
            }
        }
        // The list is then judged as async_all judges it, repeats included.
        if (all_done) return await_all(runtime, *ids, line);
        // Time is checked only after the states, so a list that has finished is returned even if
        // the deadline has gone by. A limit of 0 means one look and no sleep.
        if (ms == 0 || passed(deadline)) return default_arg(args, argc);
        wait_slice(runtime, snapshot, deadline);
    }
}

// The winner is the first finished task in list order at the moment of the look, not the one that
// finished earliest. With [7, 8, 9] where 8 and 9 are done, the result has id 8 and index 1, while
// 7 and 9 stay available to later calls.
Value b_async_any(const char* self, const Value* args, int argc, int line) {
    const GCArray* ids = need_arr(self, args[0], 0, line);
    // No task of an empty list could ever finish, so without a limit the loop below would never
    // end.
    if (ids->elements.empty()) async_throw(self, "(): task id array must not be empty", line);
    const bool timed = argc >= 2;
    const std::int64_t ms = timed ? async_millis_arg(self, "timeout", args[1], 1, line) : -1;
    const AsyncDeadline deadline = async_deadline_after_ms(ms);
    AsyncRuntime& runtime = async_runtime();
    for (;;) {
        const std::uint64_t snapshot = runtime.finished_count();
        // Elements after the first finished task are not looked at.
        for (std::size_t i = 0; i < ids->elements.size(); ++i) {
            const std::int32_t id = async_id_arg(self, ids->elements[i], 0, line);
            const AsyncTaskPtr task = find_or_fail(runtime, self, id, line);
            if (!async_state_terminal(async_task_state(*task))) continue;
            std::string output;
            try {
                output = async_result_or_throw(self, line, *task);
            } catch (const JitThrow&) {
                // A failed task is consumed too, so the next call over the same list does not stop
                // at it again. The return value is ignored because the failure is rethrown either
                // way.
                runtime.erase_terminal(id, task);
                throw;
            }
            // The removal decides which reader owns the result: if another one got there first,
            // the output already read is dropped and this call fails.
            if (!runtime.erase_terminal(id, task)) async_throw(self, "(): task was already consumed", line);
            GCDict* d = GC::allocate<GCDict>();
            d->entries["id"] = Value::number(id);
            d->entries["index"] = Value::number(static_cast<double>(i));
            d->entries["output"] = Value::string(std::move(output));
            return Value::object(d);
        }
        if (timed && (ms == 0 || passed(deadline))) return default_arg(args, argc);
        wait_slice(runtime, snapshot, timed ? deadline : std::nullopt);
    }
}

// An id that is not found gives false here, where the waiting builtins throw. Nothing is consumed,
// so a true answer can be followed by an await.
Value b_async_ready(const char* self, const Value* args, int, int line) {
    const AsyncTaskPtr task = async_runtime().find(async_id_arg(self, args[0], 0, line));
    return Value::boolean(task && async_state_terminal(async_task_state(*task)));
}

// An empty list counts as ready. The scan ends at the first task that is missing or unfinished, so
// elements after it are not even checked for being valid ids, and repeated ids are accepted.
Value b_async_ready_all(const char* self, const Value* args, int, int line) {
    const GCArray* ids = need_arr(self, args[0], 0, line);
    AsyncRuntime& runtime = async_runtime();
    for (const Value& v : ids->elements) {
        const AsyncTaskPtr task = runtime.find(async_id_arg(self, v, 0, line));
        if (!task || !async_state_terminal(async_task_state(*task))) return Value::boolean(false);
    }
    return Value::boolean(true);
}

// The functions above index args without checking the count, so the numbers must match what they
// read: 2, 3 covers the plain use of args[1] in the timed forms, while the optional third argument
// is tested through argc. An alias must carry the same function and numbers as its main entry.
constexpr BuiltinEntry kEntries[] = {
    named<"async_await", b_async_await, 1, 1>("async_await(task_id)",
        "Waits for an async task and returns its result."),
    alias<"await", "async_await", b_async_await, 1, 1>("await(task_id)",
        "Alias for async_await."),
    named<"async_await_timeout", b_async_await_timeout, 2, 3>("async_await_timeout(task_id, milliseconds, [default])",
        "Waits for an async task until a timeout and returns the default when it runs out."),
    alias<"await_timeout", "async_await_timeout", b_async_await_timeout, 2, 3>("await_timeout(task_id, milliseconds, [default])",
        "Alias for async_await_timeout."),
    named<"async_all", b_async_all, 1, 1>("async_all(task_ids)",
        "Waits for every listed async task and returns their results."),
    alias<"await_all", "async_all", b_async_all, 1, 1>("await_all(task_ids)",
        "Alias for async_all."),
    named<"async_all_timeout", b_async_all_timeout, 2, 3>("async_all_timeout(task_ids, milliseconds, [default])",
        "Waits for every listed async task until a timeout."),
    alias<"await_all_timeout", "async_all_timeout", b_async_all_timeout, 2, 3>("await_all_timeout(task_ids, milliseconds, [default])",
        "Alias for async_all_timeout."),
    named<"async_any", b_async_any, 1, 3>("async_any(task_ids, [milliseconds], [default])",
        "Waits for the first completed async command and returns {id,index,output}."),
    alias<"await_any", "async_any", b_async_any, 1, 3>("await_any(task_ids, [milliseconds], [default])",
        "Alias for async_any."),
    named<"async_ready", b_async_ready, 1, 1>("async_ready(task_id)",
        "Checks whether an async task has finished."),
    named<"async_ready_all", b_async_ready_all, 1, 1>("async_ready_all(task_ids)",
        "Checks whether every listed async task has finished."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> async_await_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
