// The runtime's scope table: opening scopes, membership, cancelling a whole
// scope and closing or joining it. Membership is kept on both sides (the
// task's `scope`, the scope's `tasks`) and changed only under the runtime
// lock; waits hold one member's completion_mutex at a time.

#include <algorithm>
#include <chrono>

#include "stdlib/async/async_runtime.h"

namespace ZevoStd {

// Ids start at 1, which keeps 0 free to mean "no scope". An open scope takes up a table entry even
// with no members.
std::int32_t AsyncRuntime::open_scope(const char* name, int line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) async_throw(name, "(): async runtime is stopping", line);
    if (next_scope_id_ > static_cast<std::uint64_t>(kMaxId)) async_throw(name, "(): async scope id space exhausted", line);
    const auto id = static_cast<std::int32_t>(next_scope_id_);
    AsyncScope& scope = scopes_[id];
    scope.id = id;
    // Advanced only after the entry exists, so a failed insertion uses up no id.
    ++next_scope_id_;
    return id;
}

// A closed scope is refused before membership is looked at, so attaching a task again throws once
// its scope is closed. The task's state is not examined: a finished task that is still tracked can
// join.
bool AsyncRuntime::attach_to_scope(std::int32_t scope, std::int32_t task, const char* name, int line) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto s = scopes_.find(scope);
    if (s == scopes_.end()) async_throw(name, "(): unknown scope id", line);
    if (!s->second.open) async_throw(name, "(): scope is closed", line);
    auto t = tasks_.find(task);
    if (t == tasks_.end()) async_throw(name, "(): unknown task id", line);
    AsyncTask& member = *t->second;
    if (member.scope != 0) {
        if (member.scope != scope) async_throw(name, "(): task already belongs to another scope", line);
        return false;
    }
    // The insertion can throw, so it comes first; the task then still has scope 0 and both sides
    // agree.
    s->second.tasks.insert(task);
    member.scope = scope;
    return true;
}

// When the scope does not exist, `members` comes back empty and `open` is left as it was.
bool AsyncRuntime::scope_snapshot(std::int32_t scope, bool& open, std::vector<AsyncTaskPtr>& members) const {
    members.clear();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto s = scopes_.find(scope);
        if (s == scopes_.end()) return false;
        open = s->second.open;
        members.reserve(s->second.tasks.size());
        for (std::int32_t id : s->second.tasks) {
            auto t = tasks_.find(id);
            if (t != tasks_.end()) members.push_back(t->second);
        }
    }
    std::sort(members.begin(), members.end(), [](const AsyncTaskPtr& a, const AsyncTaskPtr& b) { return a->id < b->id; });
    return true;
}

std::int32_t AsyncRuntime::cancel_scope(std::int32_t scope, const char* name, int line) {
    std::vector<std::int32_t> ids;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto s = scopes_.find(scope);
        if (s == scopes_.end()) async_throw(name, "(): unknown scope id", line);
        // Closing in the same hold that collects the ids means no task can join after the list is
        // made and escape the cancellation.
        s->second.open = false;
        for (std::int32_t id : s->second.tasks) {
            if (tasks_.count(id)) ids.push_back(id);
        }
    }
    std::sort(ids.begin(), ids.end());
    std::int32_t newly = 0;
    // cancel() locks mutex_ itself, which is why the ids are gathered first and the lock released.
    // It also looks each id up again, so a member that ended or was removed meanwhile adds nothing
    // to the count.
    for (std::int32_t id : ids) newly += cancel(id) ? 1 : 0;
    return newly;
}

// Works in three stages: close the scope and collect its members, wait for them without mutex_ so
// workers can settle, then remove them under it. The summary is written only after the last wait
// succeeds.
bool AsyncRuntime::close_scope(std::int32_t scope, bool cancel_members, std::int64_t timeout_ms,
                               AsyncScopeCloseSummary& summary, bool& found) {
    std::vector<AsyncTaskPtr> members;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto s = scopes_.find(scope);
        found = s != scopes_.end();
        if (!found) return false;
        s->second.open = false;
        members.reserve(s->second.tasks.size());
        for (std::int32_t id : s->second.tasks) {
            auto t = tasks_.find(id);
            if (t != tasks_.end()) members.push_back(t->second);
        }
    }
    if (cancel_members) {
        for (const AsyncTaskPtr& task : members) cancel(task->id);
    }

    // The deadline starts after the cancellations; each wait is counted in
    // whole milliseconds left, so 2.9 ms waits at most 2.
    const AsyncDeadline deadline = async_deadline_after_ms(timeout_ms);
    // The members share one deadline, so waiting in turn does not add up: with 100 ms in total, a
    // first member that takes 70 leaves at most 30 for the next.
    for (const AsyncTaskPtr& task : members) {
        std::unique_lock<std::mutex> done(task->completion_mutex);
        auto terminal = [&task] { return async_state_terminal(task->state); };
        if (!deadline) {
            task->completion_cv.wait(done, terminal);
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - AsyncClock::now());
        // Time already past is raised to zero, and the predicate is still tested then, so members
        // that have finished pass even after the deadline.
        if (!task->completion_cv.wait_for(done, std::max(left, std::chrono::milliseconds(0)), terminal)) return false;
    }

    summary = AsyncScopeCloseSummary{};
    summary.scope_id = scope;
    summary.total = static_cast<std::int32_t>(members.size());
    for (const AsyncTaskPtr& task : members) {
        std::lock_guard<std::mutex> done(task->completion_mutex);
        switch (task->state) {
        case AsyncTaskState::Succeeded: ++summary.succeeded; break;
        case AsyncTaskState::Failed:
            if (summary.failed++ == 0) {
                summary.first_failed_id = task->id;
                summary.first_error = task->error;
            }
            break;
        // The waits above ended with each member terminal, so what remains here is Cancelled.
        default: ++summary.cancelled; break;
        }
    }

    std::lock_guard<std::mutex> lock(mutex_);
    for (const AsyncTaskPtr& task : members) {
        auto it = tasks_.find(task->id);
        // Another caller may have removed this task since the waits; it stays in the summary but
        // must not be removed twice.
        if (it == tasks_.end() || it->second != task) continue;
        std::lock_guard<std::mutex> done(task->completion_mutex);
        remove_tracked_locked(it, *task);
    }
    // Erasing by key does nothing if another close of the same scope got here first.
    scopes_.erase(scope);
    drop_finished_queue_entries_locked();
    return true;
}

}  // namespace ZevoStd
