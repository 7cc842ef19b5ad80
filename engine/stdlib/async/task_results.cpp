/*
 * Turns script arguments into checked integers, and finished or pending tasks into script values.
 * Task fields are read under the task's completion mutex and copied out, and values or errors are
 * built from the copies. To consume a task, it must first leave the runtime's table; only then is
 * its result moved out.
 */
#include "stdlib/async/task_results.h"

#include <cmath>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/number_casts.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void fail_arg(const char* name, int index, const char* what, int line) {
    std::string msg(name);
    msg += "(): arg ";
    msg += std::to_string(index + 1);
    msg += what;
    throw JitThrow(std::move(msg), line);
}

}  // namespace

std::int32_t async_id_arg(const char* name, const Value& v, int index, int line) {
    const double d = need_num(name, v, index, line);
    // The negated test also rejects not-a-number, for which every comparison is false. The range
    // has to hold before the cast below, as converting an out-of-range double is undefined. So 7.0
    // passes, while 7.5 and 2147483648 fail.
    if (!(d >= -2147483648.0 && d <= 2147483647.0 && d == std::trunc(d))) {
        fail_arg(name, index, " must be an integer id", line);
    }
    return static_cast<std::int32_t>(d);
}

std::int64_t async_millis_arg(const char* name, const char* what, const Value& v, int index, int line) {
    const double d = need_num(name, v, index, line);
    // Infinity and not-a-number both fail here. A fraction is allowed and cut off below, so 1.9
    // becomes 1.
    if (!(d >= 0 && d <= 9223372036854775808.0)) {
        std::string msg(name);
        msg += "(): ";
        msg += what;
        msg += " must be a finite non-negative number";
        throw JitThrow(std::move(msg), line);
    }
    return trunc_to_i64(d);
}

Value async_store_task(AsyncBody body, std::int32_t scope, const char* name, int line) {
    return Value::number(async_runtime().submit(std::move(body), scope, name, line));
}

Value async_status_dict(std::int32_t id, const AsyncTaskPtr& task) {
    // These defaults describe an id with no task; the block below overwrites them when there is
    // one.
    AsyncTaskState state = AsyncTaskState::Queued;
    bool cancel_requested = false;
    std::int32_t scope = 0;
    std::string error;
    if (task) {
        // One lock covers all the reads, so state, scope and error belong to the same moment. It
        // is released before the dictionary is built.
        std::lock_guard<std::mutex> lock(task->completion_mutex);
        state = task->state;
        cancel_requested = task->cancel_requested();
        scope = task->scope;
        if (state == AsyncTaskState::Failed) error = task->error;
    }
    const bool known = task != nullptr;
    // The known test is needed because the default state is Queued; without it an unknown id would
    // report queued as true.
    auto is = [&](AsyncTaskState s) { return Value::boolean(known && state == s); };
    GCDict* d = GC::allocate<GCDict>();
    auto& e = d->entries;
    e["id"] = Value::number(id);
    e["known"] = Value::boolean(known);
    e["state"] = Value::string(known ? async_state_name(state) : "unknown");
    e["ready"] = Value::boolean(known && async_state_terminal(state));
    e["queued"] = is(AsyncTaskState::Queued);
    // This means not yet terminal, which is wider than the Running state alone.
    e["running"] = Value::boolean(known && !async_state_terminal(state));
    e["succeeded"] = is(AsyncTaskState::Succeeded);
    e["failed"] = is(AsyncTaskState::Failed);
    e["cancelled"] = is(AsyncTaskState::Cancelled);
    e["cancel_requested"] = Value::boolean(cancel_requested);
    e["scope"] = Value::number(scope);
    if (known && state == AsyncTaskState::Failed) e["error"] = Value::string(std::move(error));
    return Value::object(d);
}

Value async_consume_result(AsyncRuntime& runtime, const char* name, int line, const AsyncTaskPtr& task) {
    // Erasing comes first, so when two callers race for one task only the one that removed it may
    // move the result out. A failed or cancelled task is consumed in the same way, and its error
    // is thrown afterwards.
    if (!runtime.erase_terminal(task->id, task)) async_throw(name, "(): task was already consumed", line);
    return Value::string(async_take_result_or_throw(name, line, *task));
}

namespace {

std::string result_or_throw(const char* name, int line, AsyncTask& task, bool take) {
    std::string msg(name);
    {
        std::lock_guard<std::mutex> lock(task.completion_mutex);
        switch (task.state) {
        case AsyncTaskState::Succeeded:
            // The returned string is built while the lock is still held, for the move as well as
            // the copy.
            return take ? std::move(task.result) : task.result;
        case AsyncTaskState::Cancelled:
            msg += "(): task " + std::to_string(task.id) + " cancelled";
            break;
        case AsyncTaskState::Failed:
            msg += "(): task " + std::to_string(task.id) + " failed";
            if (!task.error.empty()) {
                msg += ": ";
                msg += task.error;
            }
            break;
        case AsyncTaskState::Queued:
        case AsyncTaskState::Running:
            msg += "(): task is not ready";
            break;
        }
    }
    // Reached by break from the unsuccessful states, after the lock has been released.
    throw JitThrow(std::move(msg), line);
}

}  // namespace

std::string async_result_or_throw(const char* name, int line, AsyncTask& task) {
    return result_or_throw(name, line, task, false);
}

std::string async_take_result_or_throw(const char* name, int line, AsyncTask& task) {
    return result_or_throw(name, line, task, true);
}

}  // namespace ZevoStd
