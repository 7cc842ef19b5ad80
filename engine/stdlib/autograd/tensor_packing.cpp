#include "stdlib/autograd/tensor_packing.h"

#include <bit>

uint16_t tensor_float_to_half(float value) noexcept {
    const uint32_t b = std::bit_cast<uint32_t>(value);
    const uint16_t sign = static_cast<uint16_t>((b >> 16) & 0x8000u);
    const uint32_t e = (b >> 23) & 0xffu;
    const uint32_t f = b & 0x7fffffu;
    if (e == 255) return static_cast<uint16_t>(sign | (f != 0 ? 0x7e00u : 0x7c00u));
    if (e > 142) return static_cast<uint16_t>(sign | 0x7c00u);
    if (e < 113) {
        if (e < 102) return sign;  // below half the smallest subnormal
        // Subnormal half: shift the full significand into the 10-bit field.
        const uint32_t m = f | 0x800000u;
        const uint32_t shift = 126 - e;
        uint32_t kept = m >> shift;
        const uint32_t dropped = m & ((1u << shift) - 1);
        const uint32_t half_way = 1u << (shift - 1);
        if (dropped > half_way || (dropped == half_way && (kept & 1u))) ++kept;
        return static_cast<uint16_t>(sign | kept);  // a carry lands on the smallest normal
    }
    uint32_t mantissa = f >> 13;
    uint32_t exponent = e - 112;
    const uint32_t low = f & 0x1fffu;
    if (low > 0x1000u || (low == 0x1000u && (mantissa & 1u))) {
        if (mantissa == 1023) {
            mantissa = 0;
            if (++exponent == 31) return static_cast<uint16_t>(sign | 0x7c00u);
        } else {
            ++mantissa;
        }
    }
    return static_cast<uint16_t>(sign | (exponent << 10) | mantissa);
}

float tensor_half_to_float(uint16_t half) noexcept {
    uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1fu;
    uint32_t mantissa = half & 0x3ffu;
    uint32_t bits;
    if (exponent == 31) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent != 0) {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal half: normalise into a float32 normal number.
        uint32_t e = 113;
        while (!(mantissa & 0x400u)) {
            mantissa <<= 1;
            --e;
        }
        bits = sign | (e << 23) | ((mantissa & 0x3ffu) << 13);
    }
    return std::bit_cast<float>(bits);
}

uint16_t tensor_float_to_bfloat16(float value) noexcept {
    const uint32_t b = std::bit_cast<uint32_t>(value);
    // The rounding add below would wrap a NaN with high mantissa bits into a
    // signed zero; keep NaNs NaN.
    if ((b & 0x7fffffffu) > 0x7f800000u) return static_cast<uint16_t>(((b >> 16) & 0x8000u) | 0x7fc0u);
    return static_cast<uint16_t>((b + 0x7fffu + ((b >> 16) & 1u)) >> 16);
}

float tensor_bfloat16_to_float(uint16_t pattern) noexcept {
    return std::bit_cast<float>(static_cast<uint32_t>(pattern) << 16);
}
