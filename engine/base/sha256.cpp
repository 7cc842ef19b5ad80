/*
 * Computes SHA-256 over streamed bytes and builds HMAC-SHA-256 on top of it. Input passes through
 * CheckpointSha256::update, which gathers partial blocks and hands whole 64-byte blocks to a
 * compression routine chosen once per process. That routine folds them into the eight state words,
 * and finish pads the tail and serialises those words. HmacSha256 feeds its inner digest the
 * padded key before any message byte, then hashes the inner result under the outer key. Each
 * instance takes any number of updates and then one finish.
 */
#include "base/sha256.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>
#include <stdexcept>

namespace ZevoStd {

namespace {

// The 16-byte alignment is needed by compress_shani, whose _mm_load_si128 reads four constants at
// a time and faults on an unaligned address.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

using CompressFn = void (*)(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) noexcept;

// n must stay within 1..31, since a shift by 32 is undefined; the callers here pass constants from
// 2 to 25.
inline std::uint32_t rotr(std::uint32_t x, int n) noexcept { return (x >> n) | (x << (32 - n)); }

// memcpy allows p to have any alignment. The swap turns the big-endian message word into the
// host's little-endian order.
inline std::uint32_t load_be32(const std::uint8_t* p) noexcept {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

void compress_portable(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) noexcept {
    for (; blocks != 0; --blocks, data += 64) {
        std::uint32_t w[64];
        for (int t = 0; t < 16; ++t) w[t] = load_be32(data + 4 * t);
        // Each later word mixes the words 16, 15, 7 and 2 places back, so the schedule must be
        // filled in ascending order.
        for (int t = 16; t < 64; ++t) {
            const std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 64
        for (int t = 0; t < 64; ++t) {
            const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[t] + w[t];
            const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            // The shift runs from h down to a so that each variable is read before it is
            // overwritten; e needs the old d, and a comes last.
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Adding the working variables to the previous state, modulo 2^32, chains this block to
        // the ones before it.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

// The x86 SHA extensions: two rounds per instruction, state kept as the
// register pairs ABEF and CDGH the instructions expect.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_shani(std::uint32_t* state, const std::uint8_t* data,
                                                                   std::size_t blocks) noexcept {
    // Reverses the bytes inside each 32-bit lane, doing for four words what load_be32 does for
    // one.
    const __m128i byteswap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);  // CDAB
    __m128i cdgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    // The instructions want A, B, E, F in one register and C, D, G, H in the other, so the two
    // loaded halves are recombined. abef must be built first, because the next line overwrites the
    // cdgh it reads.
    __m128i abef = _mm_alignr_epi8(tmp, cdgh, 8);
    cdgh = _mm_blend_epi16(cdgh, tmp, 0xF0);
    for (; blocks != 0; --blocks, data += 64) {
        const __m128i abef_in = abef;
        const __m128i cdgh_in = cdgh;
        __m128i w[4];
#pragma GCC unroll 16
        // Each pass does four rounds. w is a ring of the last four schedule vectors: at g = 4,
        // slot 0 holds W[0..3] and is replaced by W[4..7 + 12], that is W[16..19].
        for (int g = 0; g < 16; ++g) {
            __m128i x;
            if (g < 4) {
                x = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteswap);
            } else {
                // W[g] from W[g-4], W[g-3], W[g-2], W[g-1].
                const __m128i prev = w[(g + 3) & 3];
                x = _mm_sha256msg1_epu32(w[g & 3], w[(g + 1) & 3]);
                // Shifting the pair by one word yields the four words seven places back, which
                // msg1 leaves out; msg2 then adds the terms that depend on the words two places
                // back.
                x = _mm_add_epi32(x, _mm_alignr_epi8(prev, w[(g + 2) & 3], 4));
                x = _mm_sha256msg2_epu32(x, prev);
            }
            w[g & 3] = x;
            __m128i wk = _mm_add_epi32(x, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
            // Two rounds turn the old ABEF into the new CDGH, so the result goes into the other
            // variable. The second call swaps the roles back, and both names are right again at
            // the end of the pass.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            // sha256rnds2 reads only the low two words of wk, so the upper two are moved down for
            // the second pair of rounds.
            wk = _mm_shuffle_epi32(wk, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
        }
        abef = _mm_add_epi32(abef, abef_in);
        cdgh = _mm_add_epi32(cdgh, cdgh_in);
    }
    tmp = _mm_shuffle_epi32(abef, 0x1B);    // FEBA
    cdgh = _mm_shuffle_epi32(cdgh, 0xB1);   // DCHG
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(tmp, cdgh, 0xF0));     // DCBA
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(cdgh, tmp, 8));  // HGFE
}

// The SSSE3 and SSE4.1 flags are extracted before the leaf 7 query, which overwrites c. A
// processor without either leaf reports false.
bool cpu_has_sha_extensions() noexcept {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && ((b >> 29) & 1);
}

// The static is initialised once, even with concurrent first callers, so CPUID is queried a single
// time.
CompressFn compressor() noexcept {
    static const CompressFn fn = cpu_has_sha_extensions() ? compress_shani : compress_portable;
    return fn;
}

}  // namespace

void sha256_compress_portable(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) noexcept {
    compress_portable(state, data, blocks);
}

bool sha256_compress_hardware(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) noexcept {
    if (compressor() != compress_shani) return false;
    compress_shani(state, data, blocks);
    return true;
}

void CheckpointSha256::update(const void* data, std::size_t n) {
    // Subtracting from the maximum avoids the wrap that total + n could suffer.
    if (n > UINT64_MAX - total) throw std::overflow_error("SHA-256 input is too large");
    if (n == 0) return;
    total += n;
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (buffered != 0) {
        // Tops up the partial block first. With 60 bytes buffered and n = 10, take is 4, one block
        // is compressed and 6 bytes remain for the tail copy.
        const std::size_t take = n < 64 - buffered ? n : static_cast<std::size_t>(64 - buffered);
        std::memcpy(block + buffered, p, take);
        buffered += take;
        p += take;
        n -= take;
        if (buffered < 64) return;
        compressor()(state, block, 1);
        buffered = 0;
    }
    // The buffer is empty here, so whole blocks are compressed straight from the caller's memory;
    // n = 100 compresses 64 bytes and buffers 36.
    if (n >= 64) {
        compressor()(state, p, n / 64);
        p += n & ~std::size_t{63};
        n &= 63;
    }
    if (n != 0) {
        std::memcpy(block, p, n);
        buffered = n;
    }
}

// Leaves buffered and total alone, so a block passed here directly is not counted in the length
// that finish writes.
void CheckpointSha256::transform(const std::uint8_t* block64) noexcept { compressor()(state, block64, 1); }

Sha256Digest CheckpointSha256::finish() noexcept {
    const std::uint64_t bits = total * 8;
    block[buffered++] = 0x80;
    // The length needs the last 8 bytes. A 55-byte tail plus 0x80 fills exactly 56 and fits; a
    // 56-byte tail reaches 57 and spills into a second block.
    if (buffered > 56) {
        std::memset(block + buffered, 0, 64 - buffered);
        transform(block);
        buffered = 0;
    }
    std::memset(block + buffered, 0, 56 - buffered);
    // Stores the bit count big-endian: a 3-byte message puts 24 in block[63] and zeros before it.
    for (int i = 0; i < 8; ++i) block[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    transform(block);
    buffered = 0;
    Sha256Digest out;
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<std::uint8_t>(state[i] >> 24);
        out[4 * i + 1] = static_cast<std::uint8_t>(state[i] >> 16);
        out[4 * i + 2] = static_cast<std::uint8_t>(state[i] >> 8);
        out[4 * i + 3] = static_cast<std::uint8_t>(state[i]);
    }
    return out;
}

HmacSha256::HmacSha256(std::string_view key) {
    std::uint8_t k[64] = {};
    // A key of exactly 64 bytes is used as it is; a longer one is replaced by its 32-byte digest.
    // Shorter material keeps the zero padding from k's initialiser.
    if (key.size() > 64) {
        const Sha256Digest hashed = sha256_digest(key);
        std::memcpy(k, hashed.data(), hashed.size());
    } else if (!key.empty()) {
        std::memcpy(k, key.data(), key.size());
    }
    std::uint8_t inner_key[64];
    for (int i = 0; i < 64; ++i) {
        inner_key[i] = k[i] ^ 0x36;
        outer_key_[i] = k[i] ^ 0x5C;
    }
    inner_.update(inner_key, sizeof inner_key);
    // Key material does not linger on the stack.
    volatile std::uint8_t* wipe = k;
    // Writing through a volatile pointer keeps the compiler from dropping these stores as dead.
    for (int i = 0; i < 64; ++i) wipe[i] = 0;
    wipe = inner_key;
    for (int i = 0; i < 64; ++i) wipe[i] = 0;
}

// The outer hash covers 96 bytes: the 64-byte outer key block, then the 32-byte inner digest.
Sha256Digest HmacSha256::finish() {
    const Sha256Digest inner = inner_.finish();
    CheckpointSha256 outer;
    outer.update(outer_key_, sizeof outer_key_);
    outer.update(inner.data(), inner.size());
    return outer.finish();
}

Sha256Digest sha256_digest(std::string_view bytes) {
    CheckpointSha256 h;
    h.update(bytes);
    return h.finish();
}

Sha256Digest hmac_sha256_digest(std::string_view key, std::string_view message) {
    HmacSha256 h(key);
    h.update(message);
    return h.finish();
}

std::string sha256_to_hex(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(64, '\0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // The high nibble comes first, so byte 0x4f becomes "4f".
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return out;
}

}  // namespace ZevoStd
