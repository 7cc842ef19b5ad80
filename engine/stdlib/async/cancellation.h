// Cancellation shared between an async task and the body running it.
//
// The task owns one state; each run of its body gets a token holding a
// handle to it. Whoever cancels sets `cancel_requested` with an exchange while
// holding `mutex`, releases it, then notifies `cv`, so a body sleeping on
// `cv` wakes at once and a body polling the flag sees it on its next look.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace ZevoStd {

struct AsyncCancellationState {
    std::atomic<bool> cancel_requested{false};  // set once, never cleared
    std::mutex mutex;
    std::condition_variable cv;
};

// A token without a state is never cancelled.
struct AsyncCancellationToken {
    std::shared_ptr<AsyncCancellationState> state;
};

// Sets the flag as described above; true when this call newly set it.
inline bool async_request_cancel(AsyncCancellationState& state) {
    bool was;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        was = state.cancel_requested.exchange(true, std::memory_order_acq_rel);
    }
    state.cv.notify_all();
    return !was;
}

// Thrown by a body that ends because it was cancelled. Not a standard
// exception, so generic catch blocks for failures do not swallow it.
struct AsyncCancelled {};

inline void async_throw_if_cancelled(const AsyncCancellationToken& token) {
    if (token.state && token.state->cancel_requested.load(std::memory_order_acquire)) throw AsyncCancelled{};
}

}  // namespace ZevoStd
