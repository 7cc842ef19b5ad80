#pragma once
// One byte the interpreter's safepoints test beside their count: set when
// string text raises collection pressure or tensor buffers are charged, so
// the fast path is a single load instead of one test per kind of pressure.
// The slow half of a safepoint works out which pressure (if any) holds and
// clears the byte when neither can.

#include <atomic>
#include <cstdint>

namespace GC {

inline constinit std::atomic<std::uint8_t> safepoint_hint{0};

inline void raise_safepoint_hint() noexcept { safepoint_hint.store(1, std::memory_order_relaxed); }
inline bool safepoint_hinted() noexcept { return safepoint_hint.load(std::memory_order_relaxed) != 0; }

}  // namespace GC
