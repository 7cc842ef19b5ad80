#pragma once
// Shared pieces of the kernel tests: the engine's module on a test device,
// seeded inputs and a bit-exact comparison.

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <sstream>
#include <vector>

#include "stdlib/cuda/cuda_kernels.h"
#include "test_device.h"

namespace ZevoPtxTest {

inline TestDevice device() { return TestDevice(ZevoStd::kZevoPtxModule); }

inline uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }
inline float from_bits(uint32_t b) { return std::bit_cast<float>(b); }

inline std::vector<float> random_floats(size_t n, unsigned seed, float lo = -2.0f, float hi = 2.0f) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> pick(lo, hi);
    std::vector<float> out(n);
    for (float& x : out) x = pick(engine);
    return out;
}

// Equal bit patterns, element by element (so -0.0, +0.0 and NaNs count).
inline ::testing::AssertionResult same_bits(const std::vector<float>& got, const std::vector<float>& want) {
    if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes " << got.size() << " vs " << want.size();
    for (size_t i = 0; i < got.size(); ++i) {
        if (bits(got[i]) != bits(want[i])) {
            // One stream, so the hex manipulator reaches the bit patterns.
            std::ostringstream text;
            text << "element " << i << ": " << got[i] << " (0x" << std::hex << bits(got[i]) << ") vs " << want[i]
                 << " (0x" << bits(want[i]) << ")";
            return ::testing::AssertionFailure() << text.str();
        }
    }
    return ::testing::AssertionSuccess();
}

inline void expect_ok(const ZevoPtx::RunResult& r) { EXPECT_EQ(r.outcome, ZevoPtx::Outcome::ok) << r.message; }

}  // namespace ZevoPtxTest
