// How long a cancelled command takes to be stopped and reaped: from the
// cancel request until the runner has returned (the group killed, the
// child reaped), over 200 cancels of a running `sleep`. Three ways: the
// child runner told only by the flag (its 10 ms cycle), the same runner
// woken at once by its wake descriptor, and a whole command task, from
// AsyncRuntime::cancel until the task is terminal. Reports p50, p99 and the
// worst case in milliseconds; the time counter itself means nothing here.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_capture.h"
#include "platform/temp_file.h"
#include "platform/wake_event.h"
#include "stdlib/async/async_runtime.h"
#include "stdlib/async/task_bodies.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCancels = 200;

// The command marks that it runs, then sleeps until it is killed.
std::string started_mark() {
    return zevo_temp_folder() + "/zevo_cancel_bench_" + std::to_string(::getpid());
}

void wait_for_mark(const std::string& mark) {
    while (!std::filesystem::exists(mark)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::filesystem::remove(mark);
    // Into its wait cycle.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

void report(benchmark::State& state, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms.back();
}

void runner_cancel(benchmark::State& state, bool with_wake) {
    const std::string mark = started_mark();
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i < kCancels; ++i) {
            std::atomic<bool> cancel{false};
            ZevoWakeEvent wake;
            ZevoCancellableRun run;
            run.argv = {"/bin/sh", "-c", "touch '" + mark + "'; exec sleep 30"};
            run.cancel = &cancel;
            run.cancel_wake_fd = with_wake ? wake.fd() : -1;
            run.max_output_bytes = 1 << 20;
            Clock::time_point returned;
            std::thread worker([&] {
                const ZevoCancellableResult r = zevo_run_cancellable(run);
                returned = Clock::now();
                if (r.end != ZevoRunEnd::cancelled) std::fprintf(stderr, "not cancelled\n");
            });
            wait_for_mark(mark);
            const Clock::time_point asked = Clock::now();
            cancel.store(true);
            wake.signal();
            worker.join();
            ms.push_back(std::chrono::duration<double, std::milli>(returned - asked).count());
        }
    }
    report(state, std::move(ms));
}

void BM_RunnerCancelByFlag(benchmark::State& state) { runner_cancel(state, false); }
void BM_RunnerCancelWoken(benchmark::State& state) { runner_cancel(state, true); }

void BM_CommandTaskCancel(benchmark::State& state) {
    using namespace ZevoStd;
    const std::string mark = started_mark();
    AsyncRuntime rt;
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i < kCancels; ++i) {
            const std::string command = "touch '" + mark + "'; exec sleep 30";
            const std::int32_t id = rt.submit(
                [command](const AsyncCancellationToken& token) { return async_command_body(command, token); }, 0,
                "async_cmd", 1);
            const AsyncTaskPtr task = rt.find(id);
            wait_for_mark(mark);
            const Clock::time_point asked = Clock::now();
            rt.cancel(id);
            async_wait_terminal(*task, std::nullopt);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
            rt.erase_terminal(id, task);
        }
    }
    report(state, std::move(ms));
}

}  // namespace

BENCHMARK(BM_RunnerCancelByFlag)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerCancelWoken)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandTaskCancel)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
