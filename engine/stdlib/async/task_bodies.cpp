/*
 * Carries out the waiting or command work of a task on the calling thread and signals cancellation
 * by throwing AsyncCancelled. A command goes to the command runner in one call together with its
 * token. A sleep loops here instead: it checks the token, then the deadline, then waits one short
 * slice on the token's condition variable.
 */
#include "stdlib/async/task_bodies.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "stdlib/async/async_clock.h"
#include "stdlib/host/command_runner.h"

namespace ZevoStd {

namespace {

constexpr std::uint64_t kCommandOutputLimit = 67108864;

// 10 ms while more than 10 ms remain, then the whole milliseconds left,
// never less than 1 ms.
std::chrono::milliseconds sleep_slice(const AsyncDeadline& end, AsyncClock::time_point now) {
    using std::chrono::milliseconds;
    if (!end) return milliseconds(10);
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*end - now).count();
    if (left > 9'999'999) return milliseconds(10);
    // The limits are in nanoseconds: 3,700,000 left gives a 3 ms slice. Under 1 ms the floor
    // applies, since a zero wait would make the loop spin.
    if (left > 999'999) return milliseconds(left / 1'000'000);
    return milliseconds(1);
}

}  // namespace

std::string async_command_body(const std::string& command, const AsyncCancellationToken& token) {
    return run_capture_command_cancellable_status(command, token, kCommandOutputLimit, -1, false).output;
}

std::string async_sleep_body(std::int64_t ms, const AsyncCancellationToken& token) {
    const AsyncDeadline end = async_deadline_after_ms(ms);
    AsyncCancellationState* state = token.state.get();
    for (;;) {
        if (state && state->cancel_requested.load(std::memory_order_acquire)) throw AsyncCancelled{};
        const AsyncClock::time_point now = AsyncClock::now();
        if (end && now >= *end) return std::string();
        const std::chrono::milliseconds slice = sleep_slice(end, now);
        if (!state) {
            std::this_thread::sleep_for(slice);
            continue;
        }
        std::unique_lock<std::mutex> lock(state->mutex);
        // The flag is tested again under the lock, so a request made after the check above still
        // ends the sleep.
        const bool cancelled = state->cv.wait_for(
            lock, slice, [state] { return state->cancel_requested.load(std::memory_order_acquire); });
        if (cancelled) throw AsyncCancelled{};
    }
}

}  // namespace ZevoStd
