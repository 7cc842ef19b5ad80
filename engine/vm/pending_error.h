#pragma once
// A script error on its way out by plain returns instead of a C++ throw:
// out of an activation that has no handler for it, and out of native code,
// which tests the leading byte after each call that can raise.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "vm/jit_throw.h"

class PendingError {
public:
    explicit operator bool() const noexcept { return held_ != 0; }
    JitThrow& operator*() noexcept { return *error_; }
    JitThrow* operator->() noexcept { return &*error_; }

    PendingError& operator=(JitThrow&& e) {
        error_ = std::move(e);
        held_ = 1;
        return *this;
    }
    template <class... Args>
    void emplace(Args&&... args) {
        error_.emplace(std::forward<Args>(args)...);
        held_ = 1;
    }
    void reset() noexcept {
        error_.reset();
        held_ = 0;
    }

    // Where native code finds the flag (nonzero while an error is held).
    static constexpr std::size_t kFlagOffset = 0;

private:
    std::uint8_t held_ = 0;  // first: native code reads it at kFlagOffset
    std::optional<JitThrow> error_;

    static void check_layout() noexcept;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline void PendingError::check_layout() noexcept {
    static_assert(offsetof(PendingError, held_) == kFlagOffset);
}
#pragma GCC diagnostic pop
