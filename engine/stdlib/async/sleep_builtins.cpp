// Sleeping on the script thread. The drawing window's events are served at
// least every 4 ms meanwhile, so an open window keeps painting and taking
// input. `sleep` is `wait` and its messages name "wait".

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "stdlib/async/async_clock.h"
#include "stdlib/console/window_pump.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/core/number_casts.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

// An infinite duration (or one the clock cannot hold) has no end; not-a-
// number truncates to 0 and returns at once.
void sleep_serving_window(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 1, 1, line);
    const double d = need_num(name, args[0], 0, line);
    if (d < 0) {
        std::string msg(name);
        msg += "(): duration must be non-negative";
        throw JitThrow(std::move(msg), line);
    }
    const std::int64_t ms = trunc_to_i64(d);
    if (ms == 0) return;
    const AsyncDeadline end = async_deadline_after_ms(ms);
    for (;;) {
        zevo_window_pump();
        const AsyncClock::time_point now = AsyncClock::now();
        if (end && now >= *end) break;
        std::chrono::milliseconds nap(4);
        if (end) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*end - now).count();
            if (left <= 4'999'999) nap = std::chrono::milliseconds(left / 1'000'000);
        }
        // sleep_for resumes by itself after an interrupted sleep.
        if (nap.count() > 0) std::this_thread::sleep_for(nap);
    }
    zevo_window_pump();
}

Value b_sleep_ms(const char* self, const Value* args, int argc, int line) {
    sleep_serving_window(self, args, argc, line);
    return Value::nil();
}

Value b_wait(const char* self, const Value* args, int argc, int line) {
    sleep_serving_window(self, args, argc, line);
    return Value::nil();
}

constexpr BuiltinEntry kEntries[] = {
    named<"sleep_ms", b_sleep_ms>("sleep_ms(milliseconds)",
        "Sleeps for a duration."),
    named<"wait", b_wait>("wait(milliseconds)",
        "Alias for sleep_ms."),
    alias<"sleep", "wait", b_wait>("sleep(milliseconds)",
        "Blocks the current script for the given number of milliseconds."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> sleep_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
