#pragma once
// The process-wide pseudo-random generator and its draw primitives. Every
// engine-based builtin draws only through these, so one seed fixes the whole
// sequence of a script.

#include <cstdint>
#include <random>

#include "vm/value.h"

namespace ZevoStd {

struct RandomEngine {
    std::mt19937_64 g;
};

// Created on first use from os_seeded_generator. Throws std::runtime_error
// when the OS source fails; the next call tries again.
RandomEngine& rng();

// A generator whose whole state (312 words) comes from the OS random source.
std::mt19937_64 os_seeded_generator();

inline std::uint64_t raw_draw(RandomEngine& e) { return e.g(); }

// [0, 1): the draw scaled by 2^-64, never rounding up to 1.
inline double unit_draw(RandomEngine& e) {
    const double u = static_cast<double>(e.g()) * 0x1p-64;
    return u >= 1.0 ? 0x1.fffffffffffffp-1 : u;
}

// Uniform in [0, n) for 1 <= n, by multiply-and-reject on the 128-bit product.
inline std::uint64_t index_draw(RandomEngine& e, std::uint64_t n) {
    unsigned __int128 m = static_cast<unsigned __int128>(e.g()) * n;
    if (static_cast<std::uint64_t>(m) < n) {
        const std::uint64_t t = (0 - n) % n;
        while (static_cast<std::uint64_t>(m) < t) m = static_cast<unsigned __int128>(e.g()) * n;
    }
    return static_cast<std::uint64_t>(m >> 64);
}

inline unsigned byte_draw(RandomEngine& e) { return static_cast<unsigned>(e.g() >> 56); }

// A whole number as int64; non-finite, fractional values fail with
// "<name>(): arg <index+1> must be an integer". Whole numbers outside the
// int64 range give INT64_MIN so the caller's own range check refuses them.
std::int64_t random_integral_arg(const char* name, const Value& v, int index, int line);

}  // namespace ZevoStd
