#pragma once
// Bytes of string text, as collection pressure. Counting objects alone lets
// a loop that builds a long string by appends leave gigabytes of dead
// copies between collections: each copy is one object however long it is.
// So string text allocated since the last collection is counted too, and
// once it reaches a step tied to the text that survived that collection
// the next safepoint collects.
//
// Writers update the counters with a plain load and store, not a locked
// add: they run on the script thread or under the heap mutex, and a lost
// update from a thread racing the script thread only delays pressure.

#include <atomic>
#include <cstdint>

#include "vm/safepoint_hint.h"

namespace GC {

// The least text allocated between two collections that starts one.
inline constexpr std::uint64_t kStringPressureMinStep = 4u << 20;

struct StringBytes {
    std::atomic<std::uint64_t> since{0};  // allocated since the last collection
    std::atomic<std::uint64_t> live{0};   // estimated live after the last collection
    std::atomic<std::uint64_t> step{kStringPressureMinStep};  // `since` that starts one
    // since >= step, kept as one byte so a safepoint tests one load.
    std::atomic<std::uint8_t> raised{0};
};

inline constinit StringBytes string_bytes_storage;

// The step after a collection that left `live` bytes of text.
constexpr std::uint64_t string_pressure_step(std::uint64_t live) noexcept {
    return live > kStringPressureMinStep ? live : kStringPressureMinStep;
}

// The running VM's native safepoint countdown on this thread (null outside
// a run): native loops test only the countdown, so pressure sets it to 1
// and the next backward jump reaches the safepoint.
inline thread_local std::uint32_t* string_pressure_countdown = nullptr;

// Counts text that a string gained (made, or grown in place).
inline void note_string_bytes(std::uint64_t bytes) noexcept {
    auto& since = string_bytes_storage.since;
    const std::uint64_t now = since.load(std::memory_order_relaxed) + bytes;
    since.store(now, std::memory_order_relaxed);
    if (now >= string_bytes_storage.step.load(std::memory_order_relaxed)) {
        string_bytes_storage.raised.store(1, std::memory_order_relaxed);
        raise_safepoint_hint();
        if (string_pressure_countdown) *string_pressure_countdown = 1;
    }
}

inline std::uint64_t string_bytes_since() noexcept {
    return string_bytes_storage.since.load(std::memory_order_relaxed);
}
inline std::uint64_t string_bytes_live() noexcept {
    return string_bytes_storage.live.load(std::memory_order_relaxed);
}

inline bool string_gc_pressure() noexcept { return string_bytes_storage.raised.load(std::memory_order_relaxed) != 0; }

// The end of a sweep that freed `freed` bytes of text: what lives now is
// what lived plus what came since minus what died (never below zero: text
// changed in place without being counted only makes the estimate rough).
inline void string_bytes_after_collection(std::uint64_t freed) noexcept {
    auto& s = string_bytes_storage;
    const std::uint64_t gained = s.live.load(std::memory_order_relaxed) + s.since.load(std::memory_order_relaxed);
    const std::uint64_t live = gained > freed ? gained - freed : 0;
    s.live.store(live, std::memory_order_relaxed);
    s.since.store(0, std::memory_order_relaxed);
    s.step.store(string_pressure_step(live), std::memory_order_relaxed);
    s.raised.store(0, std::memory_order_relaxed);
}

inline void reset_string_bytes() noexcept {
    auto& s = string_bytes_storage;
    s.live.store(0, std::memory_order_relaxed);
    s.since.store(0, std::memory_order_relaxed);
    s.step.store(kStringPressureMinStep, std::memory_order_relaxed);
    s.raised.store(0, std::memory_order_relaxed);
}

}  // namespace GC
