// Deadlines on the steady clock for the async waits and sleeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace ZevoStd {

using AsyncClock = std::chrono::steady_clock;
using AsyncDeadline = std::optional<AsyncClock::time_point>;

// Now plus `ms`; nothing (no end) when `ms` is negative or the clock cannot
// hold the end, so a huge duration never wraps into the past.
inline AsyncDeadline async_deadline_after_ms(std::int64_t ms) {
    if (ms < 0) return std::nullopt;
    const AsyncClock::time_point now = AsyncClock::now();
    const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(AsyncClock::time_point::max() - now);
    if (ms >= room.count()) return std::nullopt;
    return now + std::chrono::milliseconds(ms);
}

}  // namespace ZevoStd
