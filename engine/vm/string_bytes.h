#pragma once
// Bytes of string text and of element storage (arrays' elements,
// dictionaries' tables, closures' and instances' slots), as collection
// pressure. Counting objects alone lets a loop that builds a long string by
// appends, or fills big arrays it then drops, leave gigabytes of dead
// memory between collections: each is one object however large it is. So
// the bytes allocated since the last collection are counted too, and once
// they reach a step tied to what survived that collection (text and
// elements together) the next safepoint collects. A collection's marking
// work grows with the elements it walks, so the step growing with them
// keeps the total work proportional to the bytes allocated.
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
    std::atomic<std::uint64_t> since{0};  // text allocated since the last collection
    std::atomic<std::uint64_t> live{0};   // estimated live text after the last collection
    std::atomic<std::uint64_t> step{kStringPressureMinStep};  // `total` that starts one
    // Text and element bytes allocated since the last collection.
    std::atomic<std::uint64_t> total{0};
    // Element bytes: allocated and freed since the last collection, and
    // live after it.
    std::atomic<std::uint64_t> elements_since{0};
    std::atomic<std::uint64_t> elements_freed{0};
    std::atomic<std::uint64_t> elements_live{0};
    // total >= step, kept as one byte so a safepoint tests one load.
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

[[gnu::noinline]] inline void raise_heap_bytes_pressure() noexcept {
    string_bytes_storage.raised.store(1, std::memory_order_relaxed);
    raise_safepoint_hint();
    if (string_pressure_countdown) *string_pressure_countdown = 1;
}

// Counts bytes toward the step (text or elements).
inline void note_heap_bytes(std::uint64_t bytes) noexcept {
    auto& total = string_bytes_storage.total;
    const std::uint64_t now = total.load(std::memory_order_relaxed) + bytes;
    total.store(now, std::memory_order_relaxed);
    if (now >= string_bytes_storage.step.load(std::memory_order_relaxed)) [[unlikely]]
        raise_heap_bytes_pressure();
}

// Counts text that a string gained (made, or grown in place).
inline void note_string_bytes(std::uint64_t bytes) noexcept {
    auto& since = string_bytes_storage.since;
    since.store(since.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
    note_heap_bytes(bytes);
}

// Counts element storage taken and given back.
inline void note_element_bytes(std::uint64_t bytes) noexcept {
    auto& since = string_bytes_storage.elements_since;
    since.store(since.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
    note_heap_bytes(bytes);
}
inline void note_element_bytes_freed(std::uint64_t bytes) noexcept {
    auto& freed = string_bytes_storage.elements_freed;
    freed.store(freed.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
}

inline std::uint64_t string_bytes_since() noexcept {
    return string_bytes_storage.since.load(std::memory_order_relaxed);
}
inline std::uint64_t string_bytes_live() noexcept {
    return string_bytes_storage.live.load(std::memory_order_relaxed);
}
inline std::uint64_t element_bytes_live() noexcept {
    return string_bytes_storage.elements_live.load(std::memory_order_relaxed);
}
// The bytes that start the next collection, counted from the last one.
inline std::uint64_t heap_bytes_step() noexcept { return string_bytes_storage.step.load(std::memory_order_relaxed); }
inline std::uint64_t heap_bytes_since() noexcept {
    return string_bytes_storage.total.load(std::memory_order_relaxed);
}

inline bool string_gc_pressure() noexcept { return string_bytes_storage.raised.load(std::memory_order_relaxed) != 0; }

// What lives now: what lived plus what came since minus what died (never
// below zero: text changed in place without being counted, or a racing
// thread's lost update, only makes the estimate rough).
constexpr std::uint64_t bytes_now_live(std::uint64_t live, std::uint64_t since, std::uint64_t freed) noexcept {
    const std::uint64_t gained = live + since;
    return gained > freed ? gained - freed : 0;
}

// The end of a sweep that freed `freed` bytes of text (the element bytes
// it freed went through note_element_bytes_freed).
inline void string_bytes_after_collection(std::uint64_t freed) noexcept {
    auto& s = string_bytes_storage;
    const std::uint64_t live =
        bytes_now_live(s.live.load(std::memory_order_relaxed), s.since.load(std::memory_order_relaxed), freed);
    const std::uint64_t elements = bytes_now_live(s.elements_live.load(std::memory_order_relaxed),
                                                  s.elements_since.load(std::memory_order_relaxed),
                                                  s.elements_freed.load(std::memory_order_relaxed));
    s.live.store(live, std::memory_order_relaxed);
    s.since.store(0, std::memory_order_relaxed);
    s.elements_live.store(elements, std::memory_order_relaxed);
    s.elements_since.store(0, std::memory_order_relaxed);
    s.elements_freed.store(0, std::memory_order_relaxed);
    s.total.store(0, std::memory_order_relaxed);
    s.step.store(string_pressure_step(live + elements), std::memory_order_relaxed);
    s.raised.store(0, std::memory_order_relaxed);
}

inline void reset_string_bytes() noexcept {
    auto& s = string_bytes_storage;
    s.live.store(0, std::memory_order_relaxed);
    s.since.store(0, std::memory_order_relaxed);
    s.elements_live.store(0, std::memory_order_relaxed);
    s.elements_since.store(0, std::memory_order_relaxed);
    s.elements_freed.store(0, std::memory_order_relaxed);
    s.total.store(0, std::memory_order_relaxed);
    s.step.store(kStringPressureMinStep, std::memory_order_relaxed);
    s.raised.store(0, std::memory_order_relaxed);
}

}  // namespace GC
