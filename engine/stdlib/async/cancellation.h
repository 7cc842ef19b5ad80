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
#include <vector>

#include "platform/wake_event.h"

namespace ZevoStd {

struct AsyncCancellationState {
    std::atomic<bool> cancel_requested{false};  // set once, never cleared
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<ZevoWakeEvent*> wakes;  // guarded by mutex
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
        for (ZevoWakeEvent* wake : state.wakes) wake->signal();
    }
    state.cv.notify_all();
    return !was;
}

// A wake event that the token's cancellation signals while this object
// lives; signalled at once when cancellation was requested already. Without
// a state it is never signalled.
class AsyncCancelWake {
public:
    explicit AsyncCancelWake(const AsyncCancellationToken& token) : state_(token.state.get()) {
        if (!state_) return;
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->wakes.push_back(&wake_);
        if (state_->cancel_requested.load(std::memory_order_acquire)) wake_.signal();
    }
    ~AsyncCancelWake() {
        if (!state_) return;
        std::lock_guard<std::mutex> lock(state_->mutex);
        auto& wakes = state_->wakes;
        for (auto it = wakes.begin(); it != wakes.end(); ++it) {
            if (*it == &wake_) {
                wakes.erase(it);
                break;
            }
        }
    }
    AsyncCancelWake(const AsyncCancelWake&) = delete;
    AsyncCancelWake& operator=(const AsyncCancelWake&) = delete;

    int fd() const noexcept { return wake_.fd(); }

private:
    AsyncCancellationState* state_;
    ZevoWakeEvent wake_;
};

// Thrown by a body that ends because it was cancelled. Not a standard
// exception, so generic catch blocks for failures do not swallow it.
struct AsyncCancelled {};

inline void async_throw_if_cancelled(const AsyncCancellationToken& token) {
    if (token.state && token.state->cancel_requested.load(std::memory_order_acquire)) throw AsyncCancelled{};
}

}  // namespace ZevoStd
