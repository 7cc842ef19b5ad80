#include "stdlib/autograd/tensor_packing.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

float bits_to_float(uint32_t b) { return std::bit_cast<float>(b); }

TEST(TensorPacking, HalfRoundingAtTheBitLevel) {
    struct Case {
        double value;
        uint16_t bits;
    };
    const Case cases[] = {
        {1.0, 0x3c00},
        {0.1, 0x2e66},
        {65504, 0x7bff},
        {65519, 0x7bff},                                // below the half-way point: truncated
        {65520, 0x7c00},                                // tie at the top carries into infinity
        {-65520, 0xfc00},
        {1e6, 0x7c00},
        {1 + std::ldexp(1.0, -11), 0x3c00},             // tie, even kept mantissa stays
        {1 + 3 * std::ldexp(1.0, -11), 0x3c02},         // tie, odd rounds up
        {std::ldexp(1.0, -14), 0x0400},                 // smallest normal
        {std::ldexp(1.0, -14) - std::ldexp(1.0, -25), 0x0400},  // subnormal tie carries into the normal range
        {std::ldexp(1.0, -24), 0x0001},
        {std::ldexp(1.0, -25), 0x0000},                 // tie to even
        {std::ldexp(1.0, -25) * (1 + std::ldexp(1.0, -20)), 0x0001},
        {3 * std::ldexp(1.0, -25), 0x0002},             // tie, odd rounds up
        {-std::ldexp(1.0, -25), 0x8000},                // signed zero
        {1e-10, 0x0000},
        {-0.0, 0x8000},
        {INFINITY, 0x7c00},
        {-INFINITY, 0xfc00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(tensor_float_to_half(static_cast<float>(c.value)), c.bits);
    }
    EXPECT_EQ(tensor_float_to_half(bits_to_float(0x7fc00001)), 0x7e00);  // payload dropped
    EXPECT_EQ(tensor_float_to_half(bits_to_float(0xff800001)), 0xfe00);  // sign kept
}

TEST(TensorPacking, Bfloat16RoundingAtTheBitLevel) {
    struct Case {
        uint32_t float_bits;
        uint16_t bits;
    };
    const Case cases[] = {
        {0x3f800000, 0x3f80},  // 1
        {0x3f808000, 0x3f80},  // tie, even stays
        {0x3f818000, 0x3f82},  // tie, odd rounds up
        {0x3f808001, 0x3f81},  // above the tie
        {0x3dcccccd, 0x3dcd},  // 0.1f
        {0x7f7f0000, 0x7f7f},  // largest bfloat16
        {0x7f7fffff, 0x7f80},  // largest float32 rounds to infinity
        {0xff7fffff, 0xff80},
        {0x7f800000, 0x7f80},
        {0xff800000, 0xff80},
        {0x80000000, 0x8000},
        // NaNs stay NaN of their sign, whatever the payload.
        {0x7fc00000, 0x7fc0},
        {0x7fffffff, 0x7fc0},
        {0x7f800001, 0x7fc0},
        {0xffffffff, 0xffc0},
        {0xff800001, 0xffc0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.float_bits);
        EXPECT_EQ(tensor_float_to_bfloat16(bits_to_float(c.float_bits)), c.bits);
    }
}

// Every 16-bit pattern widens exactly: narrowing the widened value gives the
// pattern back (NaNs come back as NaN).
TEST(TensorPacking, EveryPatternRoundTrips) {
    for (uint32_t p = 0; p <= 0xffff; ++p) {
        const auto bits = static_cast<uint16_t>(p);
        const float h = tensor_half_to_float(bits);
        const float b = tensor_bfloat16_to_float(bits);
        if (std::isnan(h)) {
            EXPECT_EQ(tensor_float_to_half(h) & 0x7fff, 0x7e00) << p;
        } else {
            ASSERT_EQ(tensor_float_to_half(h), bits) << p;
        }
        if (std::isnan(b)) {
            EXPECT_EQ(tensor_float_to_bfloat16(b) & 0x7fff, 0x7fc0) << p;
        } else {
            ASSERT_EQ(tensor_float_to_bfloat16(b), bits) << p;
        }
    }
    EXPECT_EQ(tensor_half_to_float(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(tensor_half_to_float(0x2e66), 0.0999755859375f);
}

}  // namespace
