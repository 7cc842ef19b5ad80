// Sleep tasks under load: thousands of sleeps of mixed lengths across the
// worker pool, cancelled at random moments (queued or running) from the
// submitting thread and from a second one, awaited in several ways. No
// sleep may count as finished before its time, a task whose cancel took
// effect must end cancelled, and a long sleep must never succeed.
//
// ZEVO_STRESS_SCALE multiplies the number of sleeps (1 by default, which
// keeps the run to a few seconds; run it by hand with 20 or more).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "stdlib/async/async_runtime.h"
#include "stdlib/async/task_bodies.h"

namespace {

using namespace ZevoStd;
using namespace std::chrono_literals;

constexpr std::int64_t kLongMs = 60000;

int stress_scale() {
    const char* text = std::getenv("ZEVO_STRESS_SCALE");
    const int n = text ? std::atoi(text) : 1;
    return std::clamp(n, 1, 1000);
}

// What the test knows of one sleep, beside the runtime's own task.
struct Probe {
    std::int32_t id = 0;
    std::int64_t ms = 0;
    AsyncClock::time_point submitted;
    AsyncTaskPtr task;
    std::atomic<bool> cancel_took{false};  // a cancel call newly set its flag
    // Written by the body on its worker.
    std::atomic<std::int64_t> body_ns{-1};     // how long the body ran when it returned normally
    std::atomic<std::int64_t> returned_ns{-1};  // when it returned, after `submitted`
};

AsyncBody probed_sleep(const std::shared_ptr<Probe>& probe) {
    return [probe](const AsyncCancellationToken& token) {
        const auto start = AsyncClock::now();
        std::string out = async_sleep_body(probe->ms, token);
        const auto end = AsyncClock::now();
        probe->body_ns.store(std::chrono::nanoseconds(end - start).count());
        probe->returned_ns.store(std::chrono::nanoseconds(end - probe->submitted).count());
        return out;
    };
}

std::int64_t pick_ms(std::mt19937& rng) {
    static constexpr std::int64_t kShort[] = {0, 0, 1, 1, 2, 3, 4, 5, 7, 9, 10, 11, 13, 20};
    const unsigned roll = rng() % 100;
    if (roll < 3) return kLongMs;  // only ever ends by a cancel
    if (roll < 8) return 25 + static_cast<std::int64_t>(rng() % 40);
    return kShort[rng() % std::size(kShort)];
}

// Checks one terminal task against what its sleep allows.
void check_settled(const Probe& p) {
    const AsyncTaskState state = async_task_state(*p.task);
    ASSERT_TRUE(async_state_terminal(state)) << "task " << p.id;
    if (p.cancel_took.load()) {
        EXPECT_EQ(state, AsyncTaskState::Cancelled) << "task " << p.id << " of " << p.ms << " ms";
    }
    EXPECT_NE(state, AsyncTaskState::Failed) << "task " << p.id << ": " << p.task->error;
    if (state != AsyncTaskState::Succeeded) return;
    const std::int64_t want_ns = p.ms * 1000000;
    EXPECT_NE(p.ms, kLongMs) << "task " << p.id << ": a long sleep succeeded";
    EXPECT_GE(p.body_ns.load(), want_ns) << "task " << p.id << " of " << p.ms << " ms succeeded early";
    EXPECT_GE(p.returned_ns.load(), want_ns) << "task " << p.id << " of " << p.ms << " ms ended early";
    EXPECT_EQ(p.task->result, "");
    // Seen finished here, so at least its time has passed since submission.
    EXPECT_GE(AsyncClock::now() - p.submitted, std::chrono::milliseconds(p.ms)) << "task " << p.id;
}

TEST(AsyncSleepStress, NoSleepEndsBeforeItsTimeUnderCancelsAndAwaits) {
    const int total = 2000 * stress_scale();
    constexpr std::size_t kInFlight = 400;  // well inside workers + queue
    // Eight workers whatever the machine: they mostly sleep.
    AsyncRuntime::Options options;
    options.max_workers = 8;
    AsyncRuntime rt(options);
    std::mt19937 rng(20261217u + static_cast<unsigned>(total));

    // A second thread cancels the tasks it is handed, after a short random
    // pause; the first still awaits them.
    std::mutex handoff_mutex;
    std::deque<std::shared_ptr<Probe>> handoff;
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        std::mt19937 local(7);
        while (!done.load()) {
            std::shared_ptr<Probe> p;
            {
                std::lock_guard<std::mutex> lock(handoff_mutex);
                if (!handoff.empty()) {
                    p = std::move(handoff.front());
                    handoff.pop_front();
                }
            }
            if (!p) {
                std::this_thread::sleep_for(200us);
                continue;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(local() % 3000));
            if (rt.cancel(p->id)) p->cancel_took = true;
        }
    });

    std::vector<std::shared_ptr<Probe>> all;
    std::deque<std::shared_ptr<Probe>> open;
    all.reserve(static_cast<std::size_t>(total));
    std::size_t settled = 0;

    // Awaits the oldest open task one of four ways, then reads it once.
    auto await_one = [&] {
        std::shared_ptr<Probe> p = std::move(open.front());
        open.pop_front();
        switch (rng() % 4) {
        case 0:
            async_wait_terminal(*p->task, std::nullopt);
            break;
        case 1:
            // A short limit first, then without one.
            if (!async_wait_terminal(*p->task, AsyncClock::now() + std::chrono::milliseconds(rng() % 5))) {
                async_wait_terminal(*p->task, std::nullopt);
            }
            break;
        case 2:
            // As await-any does: watch the finished count.
            for (;;) {
                const std::uint64_t seen = rt.finished_count();
                if (async_state_terminal(async_task_state(*p->task))) break;
                rt.wait_finished_change(seen, AsyncClock::now() + 20ms);
            }
            break;
        default:
            while (!async_state_terminal(async_task_state(*p->task))) std::this_thread::sleep_for(100us);
            break;
        }
        check_settled(*p);
        EXPECT_TRUE(rt.erase_terminal(p->id, p->task));
        ++settled;
    };

    for (int i = 0; i < total; ++i) {
        auto p = std::make_shared<Probe>();
        p->ms = pick_ms(rng);
        p->submitted = AsyncClock::now();
        p->id = rt.submit(probed_sleep(p), 0, "async_sleep", 1);
        p->task = rt.find(p->id);
        ASSERT_TRUE(p->task);
        all.push_back(p);

        const unsigned roll = rng() % 100;
        if (p->ms == kLongMs || roll < 5) {
            // Long sleeps always, some others too, go to the other thread.
            std::lock_guard<std::mutex> lock(handoff_mutex);
            handoff.push_back(p);
        } else if (roll < 20) {
            // Cancelled here, queued or already running.
            if (rng() % 2) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
            if (rt.cancel(p->id)) p->cancel_took = true;
        }
        open.push_back(p);
        while (open.size() >= kInFlight) await_one();
        if (rng() % 50 == 0 && !open.empty()) await_one();
    }
    while (!open.empty()) await_one();

    done.store(true);
    canceller.join();
    EXPECT_EQ(settled, all.size());
    const AsyncLimits limits = rt.limits();
    EXPECT_EQ(limits.tracked, 0u);
    EXPECT_EQ(limits.running, 0u);
    EXPECT_EQ(limits.retained_bytes, 0u);
}

}  // namespace
