#pragma once
// The code base's one SHA-256 and HMAC-SHA-256, computed in process.
//
// CheckpointSha256 is a streaming digest with no dynamic memory: owners keep
// one inside themselves and feed every byte as it passes, so nothing is ever
// read twice or copied aside to be hashed. Digest input and keys never leave
// the process (no temporary file, no child program).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZevoStd {

using Sha256Digest = std::array<std::uint8_t, 32>;

struct CheckpointSha256 {
    std::uint32_t state[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                              0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    std::uint8_t block[64] = {};
    std::uint64_t buffered = 0;  // bytes waiting in block, 0..63 between calls
    std::uint64_t total = 0;     // message bytes fed so far

    // Adds n bytes. Throws std::overflow_error("SHA-256 input is too large"),
    // changing nothing, when the running total would pass 2^64 - 1.
    void update(const void* data, std::size_t n);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // Compresses one 64-byte block into state.
    void transform(const std::uint8_t* block64) noexcept;
    // Pads, compresses and returns the digest. The instance is spent.
    Sha256Digest finish() noexcept;
};

// HMAC-SHA-256 (64-byte blocks, pads 0x36 and 0x5C) over a streamed message.
class HmacSha256 {
public:
    explicit HmacSha256(std::string_view key);
    void update(const void* data, std::size_t n) { inner_.update(data, n); }
    void update(std::string_view bytes) { inner_.update(bytes); }
    // The instance is spent afterwards.
    Sha256Digest finish();

private:
    CheckpointSha256 inner_;
    std::uint8_t outer_key_[64];
};

Sha256Digest sha256_digest(std::string_view bytes);
Sha256Digest hmac_sha256_digest(std::string_view key, std::string_view message);

// 64 lower-case hex digits.
std::string sha256_to_hex(const Sha256Digest& digest);

// The compression routines behind CheckpointSha256, which picks the
// hardware one when the processor has the SHA extensions. Exposed so tests
// can hold both to the same results.
void sha256_compress_portable(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) noexcept;
// False (and state untouched) when the processor lacks the extensions.
bool sha256_compress_hardware(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) noexcept;

}  // namespace ZevoStd
