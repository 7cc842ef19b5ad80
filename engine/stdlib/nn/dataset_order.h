#pragma once
// The per-epoch sample order of a shuffling loader: an affine map
// s = (o + x * h) mod S with h coprime to S, so it is a bijection on the
// slots 0 .. S - 1. It needs no table and depends only on the seed, the
// epoch and S, which is what lets ranks that share them take disjoint slots
// of one order.

#include <cstdint>
#include <numeric>

namespace ZevoStd {

inline constexpr std::uint64_t kDatasetGolden = 0x9e3779b97f4a7c15ull;

// The splitmix64 finaliser.
constexpr std::uint64_t dataset_mix(std::uint64_t z) noexcept {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

class DatasetOrder {
public:
    // samples must be above 1.
    DatasetOrder(std::uint64_t seed, std::uint64_t epoch, std::uint64_t samples) noexcept : samples_(samples) {
        const std::uint64_t z1 = dataset_mix(epoch + kDatasetGolden);
        const std::uint64_t z2 = dataset_mix((seed ^ z1) + kDatasetGolden);
        multiplier_ = z2 % samples;
        if (multiplier_ == 0) multiplier_ = 1;
        while (std::gcd(multiplier_, samples) != 1) {
            if (++multiplier_ == samples) multiplier_ = 1;
        }
        offset_ = dataset_mix((z2 ^ 0xd1b54a32d192ed03ull) + kDatasetGolden) % samples;
    }

    std::uint64_t operator()(std::uint64_t slot) const noexcept {
        const auto product = static_cast<unsigned __int128>(slot) * multiplier_;
        return (offset_ + static_cast<std::uint64_t>(product % samples_)) % samples_;
    }

private:
    std::uint64_t samples_;
    std::uint64_t multiplier_ = 1;
    std::uint64_t offset_ = 0;
};

}  // namespace ZevoStd
