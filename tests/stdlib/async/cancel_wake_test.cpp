// The wake descriptor a cancel signals: quiet until the cancel, readable
// from then on, readable at once when made after the cancel, and no longer
// known to the state once its owner is gone. A command runner holding one
// is stopped by the cancel while it waits.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <poll.h>

#include "stdlib/async/cancellation.h"
#include "stdlib/host/command_runner.h"

namespace {

using namespace ZevoStd;

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(AsyncCancelWake, SignalledByTheCancelOnlyWhileRegistered) {
    AsyncCancellationToken token{std::make_shared<AsyncCancellationState>()};
    {
        AsyncCancelWake first(token);
        AsyncCancelWake second(token);
        ASSERT_GE(first.fd(), 0);
        EXPECT_FALSE(readable(first.fd()));
        EXPECT_EQ(token.state->wakes.size(), 2u);
        EXPECT_TRUE(async_request_cancel(*token.state));
        EXPECT_TRUE(readable(first.fd()));
        EXPECT_TRUE(readable(second.fd()));
        EXPECT_TRUE(readable(first.fd()));  // stays so
    }
    EXPECT_TRUE(token.state->wakes.empty());
    AsyncCancelWake late(token);
    EXPECT_TRUE(readable(late.fd()));
    EXPECT_FALSE(async_request_cancel(*token.state));

    // No state: never signalled, and nothing to register with.
    AsyncCancelWake none(AsyncCancellationToken{});
    EXPECT_FALSE(readable(none.fd()));
}

TEST(AsyncCancelWake, CancelStopsAWaitingCommand) {
    AsyncCancellationToken token{std::make_shared<AsyncCancellationState>()};
    std::thread canceller([state = token.state] {
        // Once the runner has registered, it is waiting on the child.
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                if (!state->wakes.empty()) break;
            }
            std::this_thread::yield();
        }
        async_request_cancel(*state);
    });
    EXPECT_THROW(run_capture_command_cancellable_status("exec sleep 30", token, 1024, -1, false), AsyncCancelled);
    canceller.join();
    EXPECT_TRUE(token.state->wakes.empty());
}

}  // namespace
