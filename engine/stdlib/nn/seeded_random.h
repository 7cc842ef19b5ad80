#pragma once
// The seeded generator of the network builtins: a 64-bit Mersenne Twister
// (MT19937-64) and fixed conversions from its draws to unit, uniform, normal
// and integer values and to shuffles. Every conversion is written out here
// rather than taken from <random>, whose distributions may change between
// library versions, so one seed gives the same weights, splits and epoch
// orders on every build. Each builtin call owns its own generator; nothing
// is shared with the script-wide random_seed generator.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace ZevoStd {

class NnRandom {
public:
    static constexpr std::size_t kWords = 312;

    explicit NnRandom(std::uint64_t seed) noexcept {
        state_[0] = seed;
        for (std::size_t i = 1; i < kWords; ++i) {
            const std::uint64_t prev = state_[i - 1];
            state_[i] = 6364136223846793005ull * (prev ^ (prev >> 62)) + i;
        }
        pos_ = kWords;  // the first draw regenerates the whole state
    }

    // One tempered 64-bit draw.
    std::uint64_t next() noexcept {
        if (pos_ >= kWords) [[unlikely]]
            twist();
        std::uint64_t x = state_[pos_++];
        x ^= (x >> 29) & 0x5555555555555555ull;
        x ^= (x << 17) & 0x71D67FFFEDA60000ull;
        x ^= (x << 37) & 0xFFF7EEE000000000ull;
        x ^= x >> 43;
        return x;
    }

    // [0, 1) from exactly one draw. A draw that rounds to 2^64 would give 1
    // and is held just below it instead.
    double unit() noexcept {
        const double u = static_cast<double>(next()) * 0x1p-64;
        return u >= 1.0 ? 0x1.fffffffffffffp-1 : u;
    }

    // [a, b), as u * (b - a) + a in that order.
    double uniform(double a, double b) noexcept { return unit() * (b - a) + a; }

    // [0, n - 1] for n >= 1 by multiply and reject on the 128-bit product,
    // which needs no division unless the first product lands in the biased
    // sliver.
    std::uint64_t below(std::uint64_t n) noexcept {
        unsigned __int128 p = static_cast<unsigned __int128>(next()) * n;
        std::uint64_t low = static_cast<std::uint64_t>(p);
        if (low < n) {
            const std::uint64_t t = (0 - n) % n;
            while (low < t) {
                p = static_cast<unsigned __int128>(next()) * n;
                low = static_cast<std::uint64_t>(p);
            }
        }
        return static_cast<std::uint64_t>(p >> 64);
    }

    // Shuffles s[0..n) in place. Below 2^32 elements one draw places two
    // elements (the pair (i, i + 1) comes from one value of range
    // (i + 1)(i + 2)); longer sequences draw once per element.
    template <class T>
    void shuffle(T* s, std::size_t n) noexcept {
        using std::swap;
        if (n < 2) return;
        const unsigned __int128 square = static_cast<unsigned __int128>(n) * n;
        if (square <= UINT64_MAX) {
            std::size_t i = 1;
            if (n % 2 == 0) {
                swap(s[1], s[below(2)]);
                i = 2;
            }
            for (; i < n; i += 2) {
                const std::uint64_t r = i + 1;
                const std::uint64_t v = below(r * (r + 1));
                swap(s[i], s[v / (r + 1)]);
                swap(s[i + 1], s[v % (r + 1)]);
            }
            return;
        }
        for (std::size_t i = 1; i < n; ++i) swap(s[i], s[below(i + 1)]);
    }

private:
    void twist() noexcept {
        constexpr std::size_t kMid = 156;
        constexpr std::uint64_t kUpper = 0xFFFFFFFF80000000ull;  // all but the 31 low bits
        constexpr std::uint64_t kLower = 0x7FFFFFFFull;
        constexpr std::uint64_t kMatrix = 0xB5026F5AA96619E9ull;
        auto mix = [](std::uint64_t hi, std::uint64_t lo) {
            const std::uint64_t x = (hi & kUpper) | (lo & kLower);
            return (x >> 1) ^ ((x & 1) ? kMatrix : 0);
        };
        std::size_t i = 0;
        for (; i < kWords - kMid; ++i) state_[i] = state_[i + kMid] ^ mix(state_[i], state_[i + 1]);
        for (; i < kWords - 1; ++i) state_[i] = state_[i + kMid - kWords] ^ mix(state_[i], state_[i + 1]);
        state_[kWords - 1] = state_[kMid - 1] ^ mix(state_[kWords - 1], state_[0]);
        pos_ = 0;
    }

    std::uint64_t state_[kWords];
    std::size_t pos_;
};

// Normal values by the polar method, which makes them in pairs: the second
// of a pair is kept as the spare for the next call. The caller decides how
// long one object lives (nn_mlp starts one per layer, dropping any spare).
class NnNormal {
public:
    double draw(NnRandom& g, double mean, double sd) noexcept {
        double value;
        if (has_spare_) {
            has_spare_ = false;
            value = spare_;
        } else {
            double p, q, r;
            do {
                p = 2.0 * g.unit() - 1.0;
                q = 2.0 * g.unit() - 1.0;
                r = p * p + q * q;
            } while (r > 1.0 || r == 0.0);
            const double k = std::sqrt(-2.0 * std::log(r) / r);
            spare_ = p * k;
            has_spare_ = true;
            value = q * k;
        }
        return value * sd + mean;
    }

    bool has_spare() const noexcept { return has_spare_; }

private:
    double spare_ = 0.0;
    bool has_spare_ = false;
};

}  // namespace ZevoStd
