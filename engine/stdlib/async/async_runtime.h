// The async runtime: a bounded FIFO queue, the table of tracked tasks, the
// scope table and a small pool of worker threads, started on the first
// submission, that run native task bodies off the script thread.
//
// Bodies take a cancellation token and return text; they never see script
// values or the heap. The script thread submits, waits, cancels and reads;
// workers only run bodies and record outcomes.
//
// Lock order, never reversed: the runtime mutex, then a task's
// completion_mutex, then its cancellation mutex. Bodies run with none held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "stdlib/async/async_clock.h"
#include "stdlib/async/cancellation.h"

namespace ZevoStd {

enum class AsyncTaskState : std::int32_t { Queued = 0, Running = 1, Succeeded = 2, Failed = 3, Cancelled = 4 };

inline bool async_state_terminal(AsyncTaskState s) noexcept { return s >= AsyncTaskState::Succeeded; }

// "queued", "running", "succeeded", "failed" or "cancelled".
const char* async_state_name(AsyncTaskState s) noexcept;

using AsyncBody = std::function<std::string(const AsyncCancellationToken&)>;

struct AsyncTask;
using AsyncTaskPtr = std::shared_ptr<AsyncTask>;

struct AsyncTask {
    std::int32_t id = 0;
    std::int32_t scope = 0;  // 0: no scope
    std::shared_ptr<AsyncCancellationState> cancel_state = std::make_shared<AsyncCancellationState>();
    AsyncBody body;  // moved out when the task starts or is cancelled while queued

    std::mutex completion_mutex;  // guards state, result and error
    std::condition_variable completion_cv;
    AsyncTaskState state = AsyncTaskState::Queued;
    std::string result;  // succeeded only
    std::string error;   // failed only

    // Runtime lock only.
    std::list<AsyncTaskPtr>::iterator queue_position;
    bool in_queue = false;

    bool cancel_requested() const noexcept { return cancel_state->cancel_requested.load(std::memory_order_acquire); }
};

// Waits, holding only the task's completion_mutex, until the task is
// terminal or the deadline (none: no limit) has passed. True when terminal.
bool async_wait_terminal(AsyncTask& task, const AsyncDeadline& deadline);

// The task's state, read under its completion_mutex.
AsyncTaskState async_task_state(AsyncTask& task);

struct AsyncScope {
    std::int32_t id = 0;
    bool open = true;
    std::unordered_set<std::int32_t> tasks;
};

// How the members of a scope ended, filled when a close or join finishes
// in time.
struct AsyncScopeCloseSummary {
    std::int32_t scope_id = 0;
    std::int32_t total = 0;
    std::int32_t succeeded = 0;
    std::int32_t failed = 0;
    std::int32_t cancelled = 0;
    std::int32_t first_failed_id = 0;  // 0: none failed
    std::string first_error;
};

struct AsyncLimits {
    std::uint64_t max_workers = 0;
    std::uint64_t max_queue = 0;
    std::uint64_t queued = 0;
    std::uint64_t running = 0;
    std::uint64_t tracked = 0;
    std::uint64_t scopes = 0;
    std::uint64_t max_retained_bytes = 0;
    std::uint64_t retained_bytes = 0;
};

struct AsyncOutcome;

class AsyncRuntime {
public:
    static constexpr std::uint64_t kDefaultQueue = 1024;
    static constexpr std::uint64_t kDefaultRetainedBytes = 268435456;  // 256 MiB
    static constexpr std::size_t kMaxErrorBytes = 65536;
    static constexpr std::int64_t kMaxId = 2147483647;

    // Starts a worker thread running the given loop. Tests replace it to make
    // thread creation fail.
    using ThreadFactory = std::function<std::thread(std::function<void()>)>;

    struct Options {
        std::uint64_t max_workers = default_workers();
        std::uint64_t max_queue = kDefaultQueue;
        std::uint64_t max_retained_bytes = kDefaultRetainedBytes;
        ThreadFactory thread_factory;  // empty: std::thread
    };

    // Hardware threads, at most 8; 4 when the platform gives no answer.
    static std::uint64_t default_workers() noexcept;

    AsyncRuntime() : AsyncRuntime(Options{}) {}
    explicit AsyncRuntime(Options options);
    ~AsyncRuntime();
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    // Queues a body and returns its new id. Throws JitThrow "<name>(): ..."
    // at `line` when stopping, the scope is unknown or closed, capacity or
    // the id space is exhausted, or the workers cannot start; a refused
    // submission leaves nothing behind and consumes no id.
    std::int32_t submit(AsyncBody body, std::int32_t scope, const char* name, int line);

    // Requests cancellation of a tracked, unfinished task; true when this
    // call newly set its flag. A queued task ends cancelled at once.
    bool cancel(std::int32_t id);

    // Removes a terminal task from the table when `task` is still the one
    // tracked under `id`; true when removed.
    bool erase_terminal(std::int32_t id, const AsyncTaskPtr& task);

    // Removes every listed (id, task) pair in one hold of the lock, or none
    // when any is no longer tracked as that object or is not terminal.
    bool erase_all_terminal(const std::vector<std::pair<std::int32_t, AsyncTaskPtr>>& tasks);

    // The task tracked under the id, or empty.
    AsyncTaskPtr find(std::int32_t id) const;

    // Every tracked task in ascending id order.
    std::vector<AsyncTaskPtr> snapshot_tasks() const;

    // Drops every terminal task unread; returns how many.
    std::uint64_t cleanup();

    // Sets the worker count and queue capacity. False, changing nothing, when
    // anything is tracked, queued or running, any scope exists or another
    // reconfiguration is under way. Started workers are joined first.
    bool configure(std::uint64_t workers, std::uint64_t queue);

    AsyncLimits limits() const;

    // Scopes (async_scopes.cpp). Failures throw JitThrow "<name>(): ..." at
    // `line`, as submit does.
    std::int32_t open_scope(const char* name, int line);
    // True when the task joined the scope, false when it was already in it.
    bool attach_to_scope(std::int32_t scope, std::int32_t task, const char* name, int line);
    // The open flag and the still-tracked members in ascending id order;
    // false when the scope does not exist.
    bool scope_snapshot(std::int32_t scope, bool& open, std::vector<AsyncTaskPtr>& members) const;
    // Closes the scope to new members and requests cancellation of each
    // member; the number newly cancelled.
    std::int32_t cancel_scope(std::int32_t scope, const char* name, int line);
    // Closes the scope, optionally cancels its members, and waits for them
    // (timeout_ms < 0: no deadline). True when all finished in time: the
    // summary is filled and the scope and its members are gone. False when
    // the scope is not found (`found` false) or the deadline passed (the
    // scope stays, closed, with every member).
    bool close_scope(std::int32_t scope, bool cancel, std::int64_t timeout_ms, AsyncScopeCloseSummary& summary,
                     bool& found);

    // For waiters on several tasks: the finished count now, and a wait until
    // it differs from `snapshot`, stopping is set, or `until` (none: no
    // limit) has passed.
    std::uint64_t finished_count() const;
    void wait_finished_change(std::uint64_t snapshot, const AsyncDeadline& until);

    // Cancels everything, empties the queue and joins the workers; later
    // submissions are refused. Runs at most once; the destructor calls it.
    void shutdown();

    // Tests only: the next id to hand out.
    void set_next_task_id_for_testing(std::uint64_t next);

private:
    using Lock = std::unique_lock<std::mutex>;

    void start_workers_locked(Lock& lock, const char* name, int line);
    void worker_loop();
    // Under the lock: the next queued task, marked running, with its body
    // moved into `body`. With `wait`, sleeps until there is one and returns
    // empty only when the worker is to end; without, returns empty as soon
    // as the queue is.
    AsyncTaskPtr next_task_locked(Lock& lock, AsyncBody& body, bool wait);
    void settle_locked(AsyncTask& task, AsyncOutcome& out);
    // Whether a sleeping worker is to be woken (after the lock is released)
    // for work that waits in the queue; counts the wake as sent.
    bool take_wake_locked() noexcept;
    void reset_wakes_locked() noexcept { sleepers_ = wake_tokens_ = 0; }
    void remove_tracked_locked(std::unordered_map<std::int32_t, AsyncTaskPtr>::iterator it, AsyncTask& task);
    void join_all(std::vector<std::thread>& threads);
    // Drops queue entries whose task has already ended.
    void drop_finished_queue_entries_locked();

    mutable std::mutex mutex_;
    std::condition_variable work_cv_;
    mutable std::condition_variable done_cv_;
    std::list<AsyncTaskPtr> queue_;
    std::unordered_map<std::int32_t, AsyncTaskPtr> tasks_;
    std::unordered_map<std::int32_t, AsyncScope> scopes_;
    std::vector<std::thread> workers_;
    std::uint64_t next_task_id_ = 1;
    std::uint64_t next_scope_id_ = 1;
    std::uint64_t max_workers_;
    std::uint64_t max_queue_;
    std::uint64_t running_ = 0;
    std::uint64_t retained_bytes_ = 0;
    std::uint64_t max_retained_bytes_;
    std::uint64_t finished_count_ = 0;
    // Workers asleep on work_cv not yet sent a wake, and wakes sent but not
    // yet taken. At most one wake is on its way at a time: the worker it
    // reaches wakes the next one if work is still waiting when it takes its
    // task. A burst of short tasks is then served by as many workers as keep
    // finding a backlog, not chased by every idle worker at once, and no
    // queued task waits while a worker sleeps.
    std::uint64_t sleepers_ = 0;
    std::uint64_t wake_tokens_ = 0;
    bool started_ = false;
    bool stopping_ = false;
    bool reconfiguring_ = false;
    bool shut_down_ = false;
    ThreadFactory thread_factory_;
};

// Throws JitThrow "<name><text>" at `line`; `text` starts with "(): ".
[[noreturn, gnu::cold]] void async_throw(const char* name, const char* text, int line);

// The process-wide runtime, built on first use; its shutdown runs at every
// normal process exit, so no task's child outlives the engine.
AsyncRuntime& async_runtime();

}  // namespace ZevoStd
