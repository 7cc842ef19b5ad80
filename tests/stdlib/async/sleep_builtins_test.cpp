// The script-thread sleeps serve the window hook while they wait, and not at
// all when there is nothing to wait for.

#include <gtest/gtest.h>

#include <chrono>

#include "stdlib/console/window_pump.h"
#include "stdlib/core/registry.h"
#include "vm/value.h"

namespace {

int g_pumps = 0;
void count_pump() { ++g_pumps; }

class CountingPump : public ::testing::Test {
protected:
    void SetUp() override {
        g_pumps = 0;
        previous_ = ZevoStd::set_window_pump(count_pump);
    }
    void TearDown() override { ZevoStd::set_window_pump(previous_); }

private:
    ZevoStd::WindowPumpFn previous_ = nullptr;
};

int pumps_during(const char* name, double ms) {
    g_pumps = 0;
    const Value arg = Value::number(ms);
    ZevoStd::find_builtin(name)(&arg, 1, 1);
    return g_pumps;
}

TEST_F(CountingPump, SleepsServeTheWindowWhileWaiting) {
    for (const char* name : {"sleep_ms", "wait", "sleep"}) {
        SCOPED_TRACE(name);
        const auto t0 = std::chrono::steady_clock::now();
        // At least once on entry, after a nap and on the way out.
        EXPECT_GE(pumps_during(name, 30), 3);
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30));
    }
}

TEST_F(CountingPump, SleepsBelowOneMillisecondReturnAtOnce) {
    for (double ms : {0.0, 0.5, 0.999}) {
        EXPECT_EQ(pumps_during("sleep_ms", ms), 0) << ms;
        EXPECT_EQ(pumps_during("wait", ms), 0) << ms;
    }
}

}  // namespace
