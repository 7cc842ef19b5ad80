/*
 * Turns bad names, paths, shapes and size sums into script errors before the callers allocate or
 * write from them. The text checks share one UTF-8 walk, and the size helpers test a sum or
 * product against its bound before using it, so a caller's running total is not left wrapped.
 * Nothing here keeps state between calls.
 */
#include "stdlib/autograd/files/checkpoint_guards.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "base/utf8_sequence.h"
#include "platform/os_random.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_object.h"
#include "stdlib/autograd/tensor_values.h"

namespace ZevoStd {

bool checkpoint_strict_utf8(std::string_view s) noexcept {
    if (std::memchr(s.data(), 0, s.size()) != nullptr) return false;
    // Each step jumps over one whole sequence, so a two-byte character moves i by 2; a length of 0
    // marks bytes that form no valid sequence.
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_sequence_length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void checkpoint_validate_name(std::string_view name, std::string_view bytes, int32_t line) {
    if (bytes.empty()) ag_fail(name, "(): tensor names must not be empty", line);
    if (bytes.size() > 512) ag_fail(name, "(): tensor name exceeds the 512 byte limit", line);
    if (!checkpoint_strict_utf8(bytes)) ag_fail(name, "(): tensor names must be valid UTF-8 without NUL bytes", line);
}

void checkpoint_validate_path(std::string_view name, std::string_view bytes, int32_t line) {
    if (bytes.empty()) ag_fail(name, "(): path must not be empty", line);
    if (bytes.size() > 32768) ag_fail(name, "(): path exceeds the 32768 byte limit", line);
    if (!checkpoint_strict_utf8(bytes)) ag_fail(name, "(): path must be valid UTF-8 without NUL bytes", line);
}

std::string checkpoint_random_suffix() {
    uint32_t r[4];
    const std::string err = zevo_os_random_bytes(r, sizeof r);
    if (!err.empty()) throw std::runtime_error("cannot read random bytes: " + err);
    uint64_t w1 = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    w1 ^= (static_cast<uint64_t>(r[0]) << 32) | r[1];
    const uint64_t w2 = (static_cast<uint64_t>(r[2]) << 32) ^ reinterpret_cast<uintptr_t>(&w1) ^ r[3];
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(32, '0');
    // Digits are stored from the right, lowest four bits first: k = 0 fills out[15] and out[31],
    // so each half reads most significant digit first.
    for (int k = 0; k < 16; ++k) {
        out[15 - k] = kHex[(w1 >> (4 * k)) & 0xF];
        out[31 - k] = kHex[(w2 >> (4 * k)) & 0xF];
    }
    return out;
}

void checkpoint_checked_add(uint64_t& total, uint64_t amount, uint64_t limit, std::string_view name,
                            int32_t line) {
    // Testing amount first keeps limit - amount from wrapping. With limit 100 and total 70, an
    // amount of 30 passes and 31 fails, since 69 < 70.
    if (amount > limit || limit - amount < total) {
        ag_fail(name, "(): checkpoint tensor buffers exceed the " + std::to_string(limit) + " byte safety limit",
                line);
    }
    total += amount;
}

uint64_t checkpoint_checked_mul(uint64_t a, uint64_t b, int32_t line) {
    uint64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) ag_fail("autograd_load_checkpoint", "(): checkpoint size overflow", line);
    return out;
}

uint64_t checkpoint_tensor_numel(std::string_view name, const GCTensor* tensor, int32_t line) {
    if (tensor->shape.size() > 8) ag_fail(name, "(): tensor rank exceeds 8", line);
    const uint64_t limit = ag_max_elements();
    uint64_t product = 1;
    for (const uint64_t d : tensor->shape) {
        // A zero dimension is refused before it can divide. limit / d < product means product * d
        // would pass the limit: with limit 10, product 4 and d 3, 3 < 4 fails. Rank 0 skips the
        // loop and leaves a product of 1.
        if (d == 0 || limit / d < product) ag_fail(name, "(): invalid or oversized tensor shape", line);
        product *= d;
    }
    if (product != tensor->host.count || product > limit) ag_fail(name, "(): tensor shape/data size mismatch", line);
    return product;
}

}  // namespace ZevoStd
