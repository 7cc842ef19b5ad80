#pragma once
// Conversions between float32 and the two 16-bit element formats. Narrowing
// rounds to nearest even; widening is exact.

#include <cstdint>

// IEEE half precision. NaN becomes the quiet NaN 0x7E00 with its sign;
// magnitudes past the largest half round to infinity.
uint16_t tensor_float_to_half(float value) noexcept;
float tensor_half_to_float(uint16_t half) noexcept;

// bfloat16, the upper half of a float32 rounded to nearest even. NaN becomes
// the quiet NaN 0x7FC0 with its sign.
uint16_t tensor_float_to_bfloat16(float value) noexcept;
float tensor_bfloat16_to_float(uint16_t pattern) noexcept;
