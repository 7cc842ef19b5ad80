/*
 * Runs text-returning bodies on a pool of worker threads and tracks each task in a table until it
 * is removed. submit() puts a task in both tasks_ and queue_; a worker takes it in
 * next_task_locked(), runs it through run_body() with no lock held, and settle_locked() stores the
 * outcome before waiters are woken. cancel() ends a queued task itself but only flags a running
 * one. mutex_ guards the tables and counters, while a task's state and text are guarded by its
 * completion_mutex. Functions ending in _locked expect mutex_ to be held.
 */
#include "stdlib/async/async_runtime.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

#include "platform/environment.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

constexpr const char kBudgetError[] = "async retained output capacity exhausted; consume completed tasks";
constexpr const char kTruncatedTail[] = "... [truncated]";

// Keeps an error within kMaxErrorBytes: the head, then the marker, cut by
// bytes (a multi-byte character may be split).
void cap_error(std::string& error) {
    // sizeof counts the closing zero byte, hence 16 - 1 = 15. A 70000-byte error becomes 65521
    // bytes of head plus the marker, 65536 in all; one of exactly 65536 bytes is left whole.
    constexpr std::size_t tail = sizeof(kTruncatedTail) - 1;
    if (error.size() <= AsyncRuntime::kMaxErrorBytes) return;
    error.resize(AsyncRuntime::kMaxErrorBytes - tail);
    error += kTruncatedTail;
}

}  // namespace

struct AsyncOutcome {
    // Starting as Cancelled means that a body never run, or one left through AsyncCancelled, needs
    // no assignment.
    AsyncTaskState state = AsyncTaskState::Cancelled;
    std::string text;  // result or error
};

namespace {

// Turns each way a body can end into an outcome. What the body throws is caught here because an
// exception leaving a thread's function would end the process through std::terminate.
AsyncOutcome run_body(AsyncBody& body, const AsyncCancellationToken& token) {
    AsyncOutcome out;
    if (token.state->cancel_requested.load(std::memory_order_acquire)) return out;
    try {
        std::string result = body(token);
        // Asked again because a body may finish without noticing a request made while it ran; its
        // result is then dropped and the outcome stays cancelled.
        if (!token.state->cancel_requested.load(std::memory_order_acquire)) {
            out.state = AsyncTaskState::Succeeded;
            out.text = std::move(result);
        }
    } catch (const AsyncCancelled&) {
    } catch (const JitThrow& e) {
        out.state = AsyncTaskState::Failed;
        out.text = e.message;
    } catch (const std::exception& e) {
        out.state = AsyncTaskState::Failed;
        out.text = e.what();
    } catch (...) {
        out.state = AsyncTaskState::Failed;
        out.text = "unknown native exception";
    }
    return out;
}

}  // namespace

void async_throw(const char* name, const char* text, int line) {
    std::string msg(name);
    msg += text;
    throw JitThrow(std::move(msg), line);
}

const char* async_state_name(AsyncTaskState s) noexcept {
    switch (s) {
    case AsyncTaskState::Queued: return "queued";
    case AsyncTaskState::Running: return "running";
    case AsyncTaskState::Succeeded: return "succeeded";
    case AsyncTaskState::Failed: return "failed";
    // Breaking out of the switch lets a value outside the enum fall to the same return.
    case AsyncTaskState::Cancelled: break;
    }
    return "cancelled";
}

// The caller must keep the task alive for the whole wait, since the mutex and condition variable
// are inside it.
bool async_wait_terminal(AsyncTask& task, const AsyncDeadline& deadline) {
    std::unique_lock<std::mutex> lock(task.completion_mutex);
    auto done = [&task] { return async_state_terminal(task.state); };
    if (!deadline) {
        task.completion_cv.wait(lock, done);
        return true;
    }
    // This form returns the predicate's last value, so a task that is already terminal gives true
    // even when the deadline lies in the past.
    return task.completion_cv.wait_until(lock, *deadline, done);
}

// Locks completion_mutex itself, so calling it with that mutex already held would deadlock.
AsyncTaskState async_task_state(AsyncTask& task) {
    std::lock_guard<std::mutex> lock(task.completion_mutex);
    return task.state;
}

std::uint64_t AsyncRuntime::default_workers() noexcept {
    const unsigned n = std::thread::hardware_concurrency();
    if (n == 0) return 4;
    // For example 2 hardware threads give 2 workers and 16 give 8.
    return std::min<std::uint64_t>(n, 8);
}

AsyncRuntime::AsyncRuntime(Options options)
    : max_workers_(options.max_workers),
      max_queue_(options.max_queue),
      max_retained_bytes_(options.max_retained_bytes),
      thread_factory_(std::move(options.thread_factory)) {}

AsyncRuntime::~AsyncRuntime() { shutdown(); }

// All checks run before the first change to the tables, and the id advances only once the task is
// in both, which is how a refusal leaves nothing behind.
std::int32_t AsyncRuntime::submit(AsyncBody body, std::int32_t scope, const char* name, int line) {
    // Declared before the lock: a refused task and its body die after the
    // lock is released.
    auto task = std::make_shared<AsyncTask>();
    task->scope = scope;
    task->body = std::move(body);

    Lock lock(mutex_);
    if (stopping_) async_throw(name, "(): async runtime is stopping", line);
    AsyncScope* owner = nullptr;
    if (scope != 0) {
        auto it = scopes_.find(scope);
        if (it == scopes_.end()) async_throw(name, "(): unknown scope id", line);
        if (!it->second.open) async_throw(name, "(): scope is closed", line);
        owner = &it->second;
    }
    // Finished tasks count as tracked until they are removed, so unread results use up capacity
    // too. With 4 workers and a queue of 10, the submission that would make 15 tracked tasks is
    // refused even if the queue is empty.
    if (queue_.size() >= max_queue_ || tasks_.size() >= max_workers_ + max_queue_) {
        async_throw(name, "(): async capacity exhausted; await or cleanup tasks", line);
    }
    // When this returns normally the lock was never released, so `owner` and the capacity check
    // above still hold.
    start_workers_locked(lock, name, line);
    // The counter is 64 bits wide and can therefore step past the limit: id 2147483647 is handed
    // out, then 2147483648 is refused rather than wrapping to a negative id.
    if (next_task_id_ > static_cast<std::uint64_t>(kMaxId)) async_throw(name, "(): async task id space exhausted", line);

    const auto id = static_cast<std::int32_t>(next_task_id_);
    task->id = id;
    auto entry = tasks_.emplace(id, task).first;
    // Both insertions may allocate and throw; the handler undoes the ones made so that no table is
    // left naming a task that is not queued.
    try {
        if (owner) owner->tasks.insert(id);
        queue_.push_back(task);
    } catch (...) {
        if (owner) owner->tasks.erase(id);
        tasks_.erase(entry);
        throw;
    }
    // List iterators stay valid while other entries come and go, so cancel() can unlink this task
    // directly without a search.
    task->queue_position = std::prev(queue_.end());
    task->in_queue = true;
    ++next_task_id_;
    const bool wake = take_wake_locked();
    lock.unlock();
    if (wake) work_cv_.notify_one();
    return id;
}

// Starts the whole pool or none of it. New threads block on mutex_, which the caller holds, so
// they first look at the queue after the submission has filled it.
void AsyncRuntime::start_workers_locked(Lock& lock, const char* name, int line) {
    if (started_) return;
    std::vector<std::thread> created;
    std::string failure;
    bool failed = false;
    try {
        // With room reserved, push_back cannot fail while it holds a running thread, whose
        // destruction would end the process.
        created.reserve(max_workers_);
        for (std::uint64_t i = 0; i < max_workers_; ++i) {
            auto loop = [this] { worker_loop(); };
            created.push_back(thread_factory_ ? thread_factory_(loop) : std::thread(loop));
        }
    } catch (const std::exception& e) {
        failed = true;
        failure = e.what();
    } catch (...) {
        failed = true;
    }
    if (!failed) {
        workers_ = std::move(created);
        started_ = true;
        return;
    }
    // The threads made so far find the queue empty and `stopping` set.
    stopping_ = reconfiguring_ = true;
    // The threads need mutex_ to see the flag and leave, so joining them with it held would
    // deadlock.
    lock.unlock();
    work_cv_.notify_all();
    join_all(created);
    lock.lock();
    reset_wakes_locked();
    stopping_ = reconfiguring_ = false;
    std::string msg(name);
    msg += "(): cannot start async workers";
    if (!failure.empty()) {
        msg += ": ";
        msg += failure;
    }
    throw JitThrow(std::move(msg), line);
}

// Moves one worker from "asleep" to "wake sent". With 3 asleep, a first submission leaves 2 asleep
// and 1 token; a second one sends nothing while that token is out. The woken worker takes the
// token and the first task, finds the second still queued and passes a wake on, leaving 1 asleep.
bool AsyncRuntime::take_wake_locked() noexcept {
    if (sleepers_ == 0 || wake_tokens_ != 0 || queue_.empty()) return false;
    --sleepers_;
    ++wake_tokens_;
    return true;
}

// May release and retake the lock, either to sleep or to drop a cancelled task, so callers must
// not rely on shared state they read before the call.
AsyncTaskPtr AsyncRuntime::next_task_locked(Lock& lock, AsyncBody& body, bool wait) {
    for (;;) {
        if (queue_.empty()) {
            // While stopping, a non-empty queue is still drained.
            if (stopping_ || !wait) return nullptr;
            ++sleepers_;
            while (wake_tokens_ == 0 && !stopping_) work_cv_.wait(lock);
            // Whichever worker sees the token first takes it, not necessarily the notified one.
            // The queue is then looked at afresh, as the task may already have gone to a worker
            // that never slept.
            if (wake_tokens_ > 0) --wake_tokens_;
            continue;
        }
        AsyncTaskPtr task = std::move(queue_.front());
        queue_.pop_front();
        task->in_queue = false;
        // Passes the wake on if a backlog remains now that this worker has its task.
        if (take_wake_locked()) work_cv_.notify_one();
        std::unique_lock<std::mutex> done(task->completion_mutex);
        if (async_state_terminal(task->state)) continue;
        // Taken out before the cancel check so that the body can be destroyed below with no lock
        // held; its captured objects may run destructors of their own.
        body = std::move(task->body);
        if (task->cancel_requested()) {
            // Never started: the body is dropped unrun once waiters woke.
            task->state = AsyncTaskState::Cancelled;
            ++finished_count_;
            done.unlock();
            lock.unlock();
            task->completion_cv.notify_all();
            done_cv_.notify_all();
            body = nullptr;
            lock.lock();
            continue;
        }
        task->state = AsyncTaskState::Running;
        ++running_;
        return task;
    }
}

// Records the outcome and the counters in one step under both locks. A cancel request that arrived
// before this point wins over a success or a failure, and its text is discarded.
void AsyncRuntime::settle_locked(AsyncTask& task, AsyncOutcome& out) {
    std::lock_guard<std::mutex> done(task.completion_mutex);
    if (task.cancel_requested()) {
        out.state = AsyncTaskState::Cancelled;
        out.text.clear();
    } else if (out.state == AsyncTaskState::Succeeded) {
        // Compares with the room left instead of adding, so the sum cannot overflow, and the min
        // keeps the subtraction from going below zero. With a limit of 100 and 90 retained, a
        // 10-byte result fits and an 11-byte one turns into a failure.
        if (out.text.size() > max_retained_bytes_ - std::min(retained_bytes_, max_retained_bytes_)) {
            out.state = AsyncTaskState::Failed;
            out.text = kBudgetError;
        } else {
            retained_bytes_ += out.text.size();
        }
    }
    if (out.state == AsyncTaskState::Failed) cap_error(out.text);
    if (out.state == AsyncTaskState::Succeeded) task.result = std::move(out.text);
    if (out.state == AsyncTaskState::Failed) task.error = std::move(out.text);
    task.state = out.state;
    if (running_ > 0) --running_;
    ++finished_count_;
}

// Holds mutex_ except while running a body, waking waiters and destroying the old body. The loop
// ends when next_task_locked() returns empty in its waiting form, which happens only when stopping
// with an empty queue.
void AsyncRuntime::worker_loop() {
    AsyncBody body;
    Lock lock(mutex_);
    AsyncTaskPtr task = next_task_locked(lock, body, true);
    while (task) {
        lock.unlock();
        const AsyncCancellationToken token{task->cancel_state};
        AsyncOutcome out = run_body(body, token);
        lock.lock();
        settle_locked(*task, out);
        // Work already queued is taken in the same hold of the lock; the
        // finished task's waiters are woken before its body is destroyed and
        // before this worker may sleep.
        AsyncBody next_body;
        AsyncTaskPtr next = next_task_locked(lock, next_body, false);
        lock.unlock();
        task->completion_cv.notify_all();
        done_cv_.notify_all();
        // Assigning here destroys the finished body while the lock is released.
        body = std::move(next_body);
        task = std::move(next);
        lock.lock();
        if (!task) task = next_task_locked(lock, body, true);
    }
}

bool AsyncRuntime::cancel(std::int32_t id) {
    AsyncBody doomed;  // destroyed after both locks are released
    AsyncTaskPtr task;
    bool newly;
    {
        Lock lock(mutex_);
        auto it = tasks_.find(id);
        if (it == tasks_.end()) return false;
        task = it->second;
        std::unique_lock<std::mutex> done(task->completion_mutex);
        if (async_state_terminal(task->state)) return false;
        newly = async_request_cancel(*task->cancel_state);
        // A running task keeps its state: only the flag is set, and settle_locked() marks it
        // cancelled when the body comes back. A second request for it returns false.
        if (task->state == AsyncTaskState::Running) return newly;
        task->state = AsyncTaskState::Cancelled;
        doomed = std::move(task->body);
        if (task->in_queue) {
            queue_.erase(task->queue_position);
            task->in_queue = false;
        }
        ++finished_count_;
    }
    task->completion_cv.notify_all();
    done_cv_.notify_all();
    return newly;
}

// The caller holds the task's completion_mutex and must own a reference that outlives that lock,
// because erasing the entry may drop the table's last one. `it` is invalid afterwards. Failed and
// cancelled tasks have an empty result and give no bytes back.
void AsyncRuntime::remove_tracked_locked(std::unordered_map<std::int32_t, AsyncTaskPtr>::iterator it,
                                         AsyncTask& task) {
    retained_bytes_ -= std::min<std::uint64_t>(retained_bytes_, task.result.size());
    if (task.scope != 0) {
        auto scope = scopes_.find(task.scope);
        if (scope != scopes_.end()) scope->second.tasks.erase(task.id);
    }
    tasks_.erase(it);
}

bool AsyncRuntime::erase_terminal(std::int32_t id, const AsyncTaskPtr& task) {
    Lock lock(mutex_);
    auto it = tasks_.find(id);
    // Comparing the pointer, not just the id, ensures that the entry removed is the very object
    // the caller looked at.
    if (it == tasks_.end() || it->second != task) return false;
    std::lock_guard<std::mutex> done(task->completion_mutex);
    if (!async_state_terminal(task->state)) return false;
    remove_tracked_locked(it, *task);
    return true;
}

bool AsyncRuntime::erase_all_terminal(const std::vector<std::pair<std::int32_t, AsyncTaskPtr>>& tasks) {
    Lock lock(mutex_);
    // Checks everything before removing anything. Each completion_mutex can be let go in between
    // because a terminal state does not change again and mutex_ keeps the table still.
    for (const auto& [id, task] : tasks) {
        auto it = tasks_.find(id);
        if (it == tasks_.end() || it->second != task) return false;
        if (!async_state_terminal(async_task_state(*task))) return false;
    }
    for (const auto& [id, task] : tasks) {
        std::lock_guard<std::mutex> done(task->completion_mutex);
        remove_tracked_locked(tasks_.find(id), *task);
    }
    return true;
}

// The returned pointer keeps the task usable even if it is removed from the table right
// afterwards.
AsyncTaskPtr AsyncRuntime::find(std::int32_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tasks_.find(id);
    return it == tasks_.end() ? nullptr : it->second;
}

std::vector<AsyncTaskPtr> AsyncRuntime::snapshot_tasks() const {
    std::vector<AsyncTaskPtr> out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        out.reserve(tasks_.size());
        for (const auto& entry : tasks_) out.push_back(entry.second);
    }
    // Sorting happens after the lock is released; a task's id is set before it enters the table.
    std::sort(out.begin(), out.end(), [](const AsyncTaskPtr& a, const AsyncTaskPtr& b) { return a->id < b->id; });
    return out;
}

std::uint64_t AsyncRuntime::cleanup() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint64_t dropped = 0;
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        // This copy is declared before the guard and so outlives it; without it, removal could
        // destroy a mutex that is still locked.
        AsyncTaskPtr task = it->second;
        std::lock_guard<std::mutex> done(task->completion_mutex);
        auto next = std::next(it);
        if (async_state_terminal(task->state)) {
            remove_tracked_locked(it, *task);
            ++dropped;
        }
        it = next;
    }
    drop_finished_queue_entries_locked();
    return dropped;
}

// Locks the completion_mutex of each queued task in turn, so the caller must hold none of them.
void AsyncRuntime::drop_finished_queue_entries_locked() {
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (async_state_terminal(async_task_state(**it))) {
            (*it)->in_queue = false;
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
}

bool AsyncRuntime::configure(std::uint64_t workers, std::uint64_t queue) {
    Lock lock(mutex_);
    // Finished but unread tasks and open or closed scopes also make this refuse, not just running
    // work.
    if (reconfiguring_ || !queue_.empty() || !tasks_.empty() || !scopes_.empty() || running_ != 0) return false;
    if (started_) {
        std::vector<std::thread> old = std::move(workers_);
        workers_.clear();
        // The lock is given up during the join; these flags turn away submissions and a second
        // configure() meanwhile, and tell idle workers to leave.
        stopping_ = reconfiguring_ = true;
        lock.unlock();
        work_cv_.notify_all();
        join_all(old);
        lock.lock();
        // Workers that leave because of stopping do not lower sleepers_, so the old count would
        // stand for threads that no longer exist.
        reset_wakes_locked();
        started_ = stopping_ = reconfiguring_ = false;
    }
    max_workers_ = workers;
    max_queue_ = queue;
    return true;
}

// All figures come from one hold of the lock and so agree with each other.
AsyncLimits AsyncRuntime::limits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    AsyncLimits l;
    l.max_workers = max_workers_;
    l.max_queue = max_queue_;
    l.queued = queue_.size();
    l.running = running_;
    l.tracked = tasks_.size();
    l.scopes = scopes_.size();
    l.max_retained_bytes = max_retained_bytes_;
    l.retained_bytes = retained_bytes_;
    return l;
}

std::uint64_t AsyncRuntime::finished_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_count_;
}

// Take finished_count() first, then look at the tasks, then wait with that number: a task ending
// in between has already changed the count, so its wake cannot be missed. The return does not say
// why the wait ended, so the caller must look again.
void AsyncRuntime::wait_finished_change(std::uint64_t snapshot, const AsyncDeadline& until) {
    Lock lock(mutex_);
    auto changed = [&] { return finished_count_ != snapshot || stopping_; };
    if (until) {
        done_cv_.wait_until(lock, *until, changed);
    } else {
        done_cv_.wait(lock, changed);
    }
}

// Must be called without mutex_, which workers need in order to finish.
void AsyncRuntime::join_all(std::vector<std::thread>& threads) {
    for (std::thread& t : threads) {
        if (t.joinable()) t.join();
    }
    threads.clear();
}

void AsyncRuntime::shutdown() {
    std::vector<std::thread> workers;
    std::vector<AsyncBody> doomed;
    {
        Lock lock(mutex_);
        // A later call returns at once, without waiting for the first to finish joining.
        if (shut_down_) return;
        shut_down_ = stopping_ = true;
        for (auto& entry : tasks_) {
            AsyncTask& task = *entry.second;
            std::lock_guard<std::mutex> done(task.completion_mutex);
            async_request_cancel(*task.cancel_state);
            // Queued tasks are ended here; running ones are only flagged and are settled by their
            // own workers before the join returns.
            if (task.state == AsyncTaskState::Queued) {
                task.state = AsyncTaskState::Cancelled;
                task.in_queue = false;
                if (task.body) doomed.push_back(std::move(task.body));
                ++finished_count_;
                task.completion_cv.notify_all();
            }
        }
        // Emptied because workers would otherwise drain the queue before they stop.
        queue_.clear();
        workers = std::move(workers_);
        workers_.clear();
    }
    work_cv_.notify_all();
    done_cv_.notify_all();
    // Running bodies see their token and return; queued ones never run.
    join_all(workers);
    doomed.clear();
    Lock lock(mutex_);
    reset_wakes_locked();
    started_ = false;
    tasks_.clear();
    scopes_.clear();
}

// Setting 2147483647 leaves one id to hand out; anything above makes submit() refuse.
void AsyncRuntime::set_next_task_id_for_testing(std::uint64_t next) {
    std::lock_guard<std::mutex> lock(mutex_);
    next_task_id_ = next;
}

// Initialising a function-local static is thread-safe, so concurrent first callers wait for one
// construction and get the same object.
AsyncRuntime& async_runtime() {
    // The environment lock is touched first so that it is built before, and
    // so destroyed after, the runtime: the exit-time shutdown may still wait
    // for a worker that is starting a command under it.
    static AsyncRuntime& runtime = []() -> AsyncRuntime& {
        { ZevoEnvReadLock touch; }
        static AsyncRuntime instance;
        return instance;
    }();
    return runtime;
}

}  // namespace ZevoStd
