#pragma once
// Repeatable inputs for the numeric micro-benchmarks.

#include <cstdint>
#include <random>
#include <vector>

// n doubles drawn uniformly from [-1, 1) by a generator seeded with seed.
inline std::vector<double> bench_random_values(uint64_t n, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> d(-1, 1);
    std::vector<double> v(n);
    for (double& x : v) x = d(rng);
    return v;
}
