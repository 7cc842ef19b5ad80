// The window's 8x16 text face.
#pragma once

#include <array>

namespace ZevoStd {

// 16 rows, top first; bit 0x80 is the leftmost pixel.
using Glyph8x16 = std::array<unsigned char, 16>;

// The glyph of a printable ASCII character; every other code point gets
// the box glyph.
const Glyph8x16& font8x16_glyph(char32_t code_point) noexcept;

}  // namespace ZevoStd
