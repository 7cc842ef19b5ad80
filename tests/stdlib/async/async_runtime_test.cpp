// The async runtime on private instances: capacity and ids, outcomes and
// their texts, the retained budget, cancellation before and during a run,
// worker start failures, reconfiguration, bodies running with no runtime
// lock held, and shutdown.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "stdlib/async/async_runtime.h"
#include "stdlib/async/task_bodies.h"
#include "stdlib/async/task_results.h"
#include "vm/jit_throw.h"

namespace {

using namespace ZevoStd;
using namespace std::chrono_literals;

// Bodies that wait until the test opens the gate, counting who got in.
class Gate {
public:
    AsyncBody body() {
        return [this](const AsyncCancellationToken&) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++entered_;
            cv_.notify_all();
            cv_.wait(lock, [this] { return open_; });
            return std::string("through");
        };
    }
    void wait_entered(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return entered_ >= n; });
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int entered_ = 0;
    bool open_ = false;
};

AsyncRuntime::Options small(std::uint64_t workers, std::uint64_t queue = AsyncRuntime::kDefaultQueue) {
    AsyncRuntime::Options o;
    o.max_workers = workers;
    o.max_queue = queue;
    return o;
}

AsyncBody returning(std::string text) {
    return [text = std::move(text)](const AsyncCancellationToken&) { return text; };
}

std::string submit_error(AsyncRuntime& rt, AsyncBody body, std::int32_t scope = 0) {
    try {
        rt.submit(std::move(body), scope, "probe", 7);
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.line, 7);
        return e.message;
    }
    return "";
}

// Waits for the task and returns it (still tracked).
AsyncTaskPtr settled(AsyncRuntime& rt, std::int32_t id) {
    AsyncTaskPtr task = rt.find(id);
    EXPECT_TRUE(task);
    if (task) async_wait_terminal(*task, std::nullopt);
    return task;
}

void wait_all_finished(AsyncRuntime& rt, std::uint64_t count) {
    for (std::uint64_t seen = rt.finished_count(); seen < count; seen = rt.finished_count()) {
        rt.wait_finished_change(seen, std::nullopt);
    }
}

TEST(AsyncRuntime, TrackedTasksAreBoundedByWorkersPlusQueueEvenWhenFinished) {
    AsyncRuntime rt(small(4));
    Gate gate;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rt.submit(gate.body(), 0, "probe", 1), i + 1);
    gate.wait_entered(4);
    for (int i = 0; i < 1024; ++i) rt.submit(returning("x"), 0, "probe", 1);
    EXPECT_EQ(rt.limits().queued, 1024u);
    const std::string full = "probe(): async capacity exhausted; await or cleanup tasks";
    EXPECT_EQ(submit_error(rt, returning("")), full);

    gate.open();
    wait_all_finished(rt, 1028);
    EXPECT_EQ(rt.limits().tracked, 1028u);
    EXPECT_EQ(submit_error(rt, returning("")), full);

    // Consuming one frees one place; refused submissions used no id.
    AsyncTaskPtr first = rt.find(1);
    ASSERT_TRUE(rt.erase_terminal(1, first));
    EXPECT_EQ(settled(rt, rt.submit(returning(""), 0, "probe", 1))->id, 1029);
    EXPECT_EQ(submit_error(rt, returning("")), full);
    EXPECT_EQ(rt.cleanup(), 1028u);
    EXPECT_EQ(rt.find(1029), nullptr);
    EXPECT_EQ(rt.submit(returning(""), 0, "probe", 1), 1030);
}

TEST(AsyncRuntime, IdsStopAtTheInt32Range) {
    AsyncRuntime rt(small(1));
    rt.set_next_task_id_for_testing(2147483647);
    EXPECT_EQ(rt.submit(returning(""), 0, "probe", 1), 2147483647);
    EXPECT_EQ(submit_error(rt, returning("")), "probe(): async task id space exhausted");
    EXPECT_EQ(rt.limits().tracked, 1u);
}

TEST(AsyncRuntime, OutcomesOfBodies) {
    struct Case {
        const char* what;
        AsyncBody body;
        AsyncTaskState state;
        std::string text;
    };
    const std::string exact(65536, 'e');
    const std::string long_error(70000, 'l');
    const Case cases[] = {
        {"result", returning("done"), AsyncTaskState::Succeeded, "done"},
        {"script error", [](const AsyncCancellationToken&) -> std::string { throw JitThrow("boom: x", 3); },
         AsyncTaskState::Failed, "boom: x"},
        {"standard exception",
         [](const AsyncCancellationToken&) -> std::string { throw std::runtime_error("bad thing"); },
         AsyncTaskState::Failed, "bad thing"},
        {"unknown exception", [](const AsyncCancellationToken&) -> std::string { throw 42; },
         AsyncTaskState::Failed, "unknown native exception"},
        {"empty error", [](const AsyncCancellationToken&) -> std::string { throw std::runtime_error(""); },
         AsyncTaskState::Failed, ""},
        {"cancelled by itself", [](const AsyncCancellationToken&) -> std::string { throw AsyncCancelled{}; },
         AsyncTaskState::Cancelled, ""},
        {"error of 64 KiB", [exact](const AsyncCancellationToken&) -> std::string { throw std::runtime_error(exact); },
         AsyncTaskState::Failed, exact},
        {"longer error",
         [long_error](const AsyncCancellationToken&) -> std::string { throw std::runtime_error(long_error); },
         AsyncTaskState::Failed, std::string(65521, 'l') + "... [truncated]"},
    };
    AsyncRuntime rt(small(2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AsyncTaskPtr task = settled(rt, rt.submit(c.body, 0, "probe", 1));
        ASSERT_TRUE(task);
        EXPECT_EQ(task->state, c.state);
        EXPECT_EQ(c.state == AsyncTaskState::Succeeded ? task->result : task->error, c.text);
        EXPECT_EQ(task->error.size() <= AsyncRuntime::kMaxErrorBytes, true);
    }
}

TEST(AsyncRuntime, ReadingAnOutcomeNamesTheReader) {
    AsyncRuntime rt(small(1));
    auto message = [&](AsyncBody body) {
        AsyncTaskPtr task = settled(rt, rt.submit(std::move(body), 0, "probe", 1));
        try {
            async_result_or_throw("async_await", 9, *task);
        } catch (const JitThrow& e) {
            EXPECT_EQ(e.line, 9);
            return e.message;
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([](const AsyncCancellationToken&) -> std::string { throw std::runtime_error("boom"); }),
              "async_await(): task 1 failed: boom");
    EXPECT_EQ(message([](const AsyncCancellationToken&) -> std::string { throw std::runtime_error(""); }),
              "async_await(): task 2 failed");
    EXPECT_EQ(message([](const AsyncCancellationToken&) -> std::string { throw AsyncCancelled{}; }),
              "async_await(): task 3 cancelled");
    AsyncTask unfinished;
    EXPECT_THROW(
        {
            try {
                async_result_or_throw("async_any", 1, unfinished);
            } catch (const JitThrow& e) {
                EXPECT_EQ(e.message, "async_any(): task is not ready");
                throw;
            }
        },
        JitThrow);
}

TEST(AsyncRuntime, RetainedBudgetRefusesResultsThatDoNotFit) {
    AsyncRuntime::Options o = small(1);
    o.max_retained_bytes = 100;
    AsyncRuntime rt(o);
    AsyncTaskPtr kept = settled(rt, rt.submit(returning(std::string(60, 'a')), 0, "probe", 1));
    EXPECT_EQ(kept->state, AsyncTaskState::Succeeded);
    EXPECT_EQ(rt.limits().retained_bytes, 60u);

    AsyncTaskPtr refused = settled(rt, rt.submit(returning(std::string(41, 'b')), 0, "probe", 1));
    EXPECT_EQ(refused->state, AsyncTaskState::Failed);
    EXPECT_EQ(refused->error, "async retained output capacity exhausted; consume completed tasks");
    EXPECT_TRUE(refused->result.empty());
    EXPECT_EQ(rt.limits().retained_bytes, 60u);

    AsyncTaskPtr fits = settled(rt, rt.submit(returning(std::string(40, 'c')), 0, "probe", 1));
    EXPECT_EQ(fits->state, AsyncTaskState::Succeeded);
    EXPECT_EQ(rt.limits().retained_bytes, 100u);

    ASSERT_TRUE(rt.erase_terminal(kept->id, kept));
    EXPECT_EQ(rt.limits().retained_bytes, 40u);
    EXPECT_EQ(rt.cleanup(), 2u);
    EXPECT_EQ(rt.limits().retained_bytes, 0u);
}

TEST(AsyncRuntime, QueuedTaskCancelledBeforeItStartsNeverRuns) {
    AsyncRuntime rt(small(1));
    Gate gate;
    const std::int32_t blocker = rt.submit(gate.body(), 0, "probe", 1);
    gate.wait_entered(1);
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<int>(0);
    const std::int32_t queued = rt.submit(
        [ran, held](const AsyncCancellationToken&) {
            *ran = true;
            return std::string();
        },
        0, "probe", 1);
    EXPECT_EQ(held.use_count(), 2);
    EXPECT_TRUE(rt.cancel(queued));
    EXPECT_FALSE(rt.cancel(queued));
    // Cancelled at once, out of the queue, its body already released.
    EXPECT_EQ(async_task_state(*rt.find(queued)), AsyncTaskState::Cancelled);
    EXPECT_EQ(rt.limits().queued, 0u);
    EXPECT_EQ(held.use_count(), 1);

    gate.open();
    settled(rt, blocker);
    rt.submit(returning(""), 0, "probe", 1);
    wait_all_finished(rt, 3);
    EXPECT_FALSE(*ran);
    EXPECT_FALSE(rt.cancel(blocker));
    EXPECT_FALSE(rt.cancel(12345));
}

TEST(AsyncRuntime, CancelDuringTheRunDiscardsAResult) {
    AsyncRuntime rt(small(1));
    auto started = std::make_shared<std::atomic<bool>>(false);
    const std::int32_t id = rt.submit(
        [started](const AsyncCancellationToken& token) {
            *started = true;
            std::unique_lock<std::mutex> lock(token.state->mutex);
            token.state->cv.wait(lock, [&] { return token.state->cancel_requested.load(); });
            return std::string("ignored the request");
        },
        0, "probe", 1);
    AsyncTaskPtr task = rt.find(id);
    while (!*started) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(rt.cancel(id));
    async_wait_terminal(*task, std::nullopt);
    EXPECT_EQ(task->state, AsyncTaskState::Cancelled);
    EXPECT_TRUE(task->result.empty());
    EXPECT_EQ(rt.limits().retained_bytes, 0u);
}

TEST(AsyncRuntime, BodiesRunWithNoRuntimeLockHeld) {
    AsyncRuntime rt(small(2));
    AsyncRuntime* self = &rt;
    // Each of these takes the runtime lock; a body run under it would hang.
    const std::int32_t id = rt.submit(
        [self](const AsyncCancellationToken&) {
            const AsyncLimits l = self->limits();
            const bool found = self->find(1) != nullptr;
            self->cancel(999);
            return std::to_string(l.running) + (found ? " found" : " missing");
        },
        0, "probe", 1);
    AsyncTaskPtr task = settled(rt, id);
    EXPECT_EQ(task->result, "1 found");
}

TEST(AsyncRuntime, ConcurrentCompletionReadsAndCancelsDoNotDeadlock) {
    AsyncRuntime rt(small(4, 64));
    std::vector<std::int32_t> ids;
    for (int round = 0; round < 40; ++round) {
        ids.clear();
        for (int i = 0; i < 16; ++i) {
            ids.push_back(rt.submit(
                [](const AsyncCancellationToken& token) { return async_sleep_body(0, token); }, 0, "probe", 1));
        }
        for (std::int32_t id : ids) {
            if (id % 3 == 0) rt.cancel(id);
            (void)rt.snapshot_tasks();
            (void)rt.limits();
        }
        for (std::int32_t id : ids) {
            if (AsyncTaskPtr t = rt.find(id)) async_wait_terminal(*t, std::nullopt);
        }
        EXPECT_EQ(rt.cleanup(), 16u);
    }
    EXPECT_EQ(rt.limits().tracked, 0u);
}

TEST(AsyncRuntime, SubmissionsRefusedBeforeAnyWorkerStarts) {
    auto starts = std::make_shared<int>(0);
    AsyncRuntime::Options o = small(2);
    o.thread_factory = [starts](std::function<void()> loop) {
        ++*starts;
        return std::thread(std::move(loop));
    };
    AsyncRuntime rt(o);
    EXPECT_EQ(submit_error(rt, returning(""), 5), "probe(): unknown scope id");
    EXPECT_EQ(*starts, 0);
    rt.shutdown();
    EXPECT_EQ(submit_error(rt, returning("")), "probe(): async runtime is stopping");
    EXPECT_EQ(*starts, 0);
}

TEST(AsyncRuntime, FailedWorkerStartJoinsWhatStartedAndLeavesNothing) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"no threads left", "probe(): cannot start async workers: no threads left"},
        {"", "probe(): cannot start async workers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto allowed = std::make_shared<int>(2);
        AsyncRuntime::Options o = small(4);
        std::string text = c.text;
        o.thread_factory = [allowed, text](std::function<void()> loop) {
            if (*allowed == 0) throw std::runtime_error(text);
            --*allowed;
            return std::thread(std::move(loop));
        };
        AsyncRuntime rt(o);
        EXPECT_EQ(submit_error(rt, returning("")), c.message);
        EXPECT_EQ(rt.limits().tracked, 0u);
        EXPECT_EQ(rt.limits().queued, 0u);
        // The runtime is left not started, so the next submission retries.
        *allowed = 4;
        EXPECT_EQ(settled(rt, rt.submit(returning("ok"), 0, "probe", 1))->result, "ok");
    }
}

TEST(AsyncRuntime, ConfigureNeedsAnEmptyRuntimeAndRestartsWorkers) {
    auto starts = std::make_shared<std::atomic<int>>(0);
    AsyncRuntime::Options o = small(3);
    o.thread_factory = [starts](std::function<void()> loop) {
        ++*starts;
        return std::thread(std::move(loop));
    };
    AsyncRuntime rt(o);
    EXPECT_TRUE(rt.configure(2, 10));
    EXPECT_EQ(*starts, 0);
    AsyncTaskPtr task = settled(rt, rt.submit(returning(""), 0, "probe", 1));
    EXPECT_EQ(*starts, 2);
    EXPECT_FALSE(rt.configure(5, 5));  // one finished, unread task
    ASSERT_TRUE(rt.erase_terminal(task->id, task));
    EXPECT_TRUE(rt.configure(1, 1));
    const AsyncLimits l = rt.limits();
    EXPECT_EQ(l.max_workers, 1u);
    EXPECT_EQ(l.max_queue, 1u);
    // Ids keep counting; the new single worker serves the next task.
    AsyncTaskPtr next = settled(rt, rt.submit(returning("again"), 0, "probe", 1));
    EXPECT_EQ(next->id, 2);
    EXPECT_EQ(next->result, "again");
    EXPECT_EQ(*starts, 3);
}

TEST(AsyncRuntime, ShutdownCancelsQueuedTasksAndStopsRunningSleeps) {
    auto ran = std::make_shared<std::atomic<int>>(0);
    std::vector<AsyncTaskPtr> tasks;
    {
        AsyncRuntime rt(small(2));
        for (int i = 0; i < 2; ++i) {
            tasks.push_back(rt.find(rt.submit(
                [](const AsyncCancellationToken& token) { return async_sleep_body(600000, token); }, 0, "probe", 1)));
        }
        while (rt.limits().running < 2) std::this_thread::sleep_for(1ms);
        for (int i = 0; i < 5; ++i) {
            tasks.push_back(rt.find(rt.submit(
                [ran](const AsyncCancellationToken&) {
                    ++*ran;
                    return std::string();
                },
                0, "probe", 1)));
        }
        rt.shutdown();
        EXPECT_EQ(rt.limits().tracked, 0u);
        EXPECT_EQ(submit_error(rt, returning("")), "probe(): async runtime is stopping");
    }
    EXPECT_EQ(*ran, 0);
    for (const AsyncTaskPtr& t : tasks) EXPECT_EQ(t->state, AsyncTaskState::Cancelled);
}

TEST(AsyncSleepBody, EndsOnTimeOrAtCancellation) {
    AsyncCancellationToken token{std::make_shared<AsyncCancellationState>()};
    const auto t0 = AsyncClock::now();
    EXPECT_EQ(async_sleep_body(25, token), "");
    EXPECT_GE(AsyncClock::now() - t0, 25ms);
    EXPECT_EQ(async_sleep_body(0, AsyncCancellationToken{}), "");
    EXPECT_EQ(async_sleep_body(3, AsyncCancellationToken{}), "");

    // A span the clock cannot hold waits until cancelled.
    std::thread canceller([state = token.state] {
        std::this_thread::sleep_for(20ms);
        async_request_cancel(*state);
    });
    EXPECT_THROW(async_sleep_body(INT64_MAX, token), AsyncCancelled);
    canceller.join();
    EXPECT_THROW(async_sleep_body(0, token), AsyncCancelled);
}

}  // namespace
