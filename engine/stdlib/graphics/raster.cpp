/*
 * Draws filled shapes, lines and bitmap text into a 32-bit pixel buffer in memory, and scales such
 * a buffer to another size. Filled shapes reduce to horizontal runs that one function clips and
 * writes, while lines and glyphs go pixel by pixel through plot. Coordinates are 64-bit and may
 * lie far outside the buffer, so loops are cut to the visible part before they start. Right and
 * bottom edges are exclusive throughout.
 */
#include "stdlib/graphics/raster.h"

#include <algorithm>
#include <cmath>

#include "stdlib/graphics/font8x16.h"

namespace ZevoStd {

// Sizes below 1 become 1, so there is always at least one pixel and the stretch never reads an
// empty buffer. The pixel count uses the corrected members, so they must be declared before
// pixels_.
Raster::Raster(std::int32_t width, std::int32_t height)
    : width_(std::max<std::int32_t>(width, 1)),
      height_(std::max<std::int32_t>(height, 1)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0) {}

// Fills from up to but not including to. The row is checked and both ends are clipped before any
// pointer is formed, and a run that is empty or lies outside writes nothing.
void Raster::span(std::int64_t y, std::int64_t from, std::int64_t to, std::uint32_t colour) noexcept {
    if (y < 0 || y >= height_) return;
    from = std::max<std::int64_t>(from, 0);
    to = std::min<std::int64_t>(to, width_);
    if (from >= to) return;
    std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    std::fill(row + from, row + to, colour);
}

void Raster::fill_rect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                       std::uint32_t colour) {
    // Clipping the rows here keeps a huge rectangle from looping over rows nobody sees; span clips
    // the columns.
    top = std::max<std::int64_t>(top, 0);
    bottom = std::min<std::int64_t>(bottom, height_);
    for (std::int64_t y = top; y < bottom; ++y) span(y, left, right, colour);
}

void Raster::rectangle(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                       std::uint32_t colour) {
    // The corners may come in either order: (5, 5) to (2, 2) fills columns and rows 2 to 4.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    fill_rect(left, top, right, bottom, colour);
}

void Raster::line(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::uint32_t colour) {
    // Bresenham along the major axis, each step's minor coordinate in
    // closed form so that only the steps inside the buffer are walked.
    const std::int64_t dx = x2 - x1, dy = y2 - y1;
    const std::int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool x_major = adx >= ady;
    // The longer direction sets the step count, so every step moves one pixel along it and the
    // line has no gaps.
    const std::int64_t steps = x_major ? adx : ady;  // the end point is left out
    if (steps == 0) return;
    const std::int64_t major0 = x_major ? x1 : y1;
    const std::int64_t major_dir = (x_major ? dx : dy) < 0 ? -1 : 1;
    const std::int64_t minor0 = x_major ? y1 : x1;
    const std::int64_t minor_dir = (x_major ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t minor_len = x_major ? ady : adx;
    const std::int64_t limit = x_major ? width_ : height_;
    // Steps i with 0 <= major0 + major_dir * i < limit.
    std::int64_t first = 0, last = steps - 1;
    // Solves the bounds for i instead of testing each pixel. With major0 = -3, 20 steps and a
    // limit of 10, i runs from 3 to 12, which covers coordinates 0 to 9.
    if (major_dir > 0) {
        first = std::max<std::int64_t>(first, -major0);
        last = std::min<std::int64_t>(last, limit - 1 - major0);
    } else {
        first = std::max<std::int64_t>(first, major0 - (limit - 1));
        last = std::min<std::int64_t>(last, major0);
    }
    for (std::int64_t i = first; i <= last; ++i) {
        // This is i * minor_len / steps rounded to nearest, halves up. For 4 steps with a minor
        // length of 2 the offsets are 0, 1, 1, 2. The product of two 64-bit values may not fit 64
        // bits, hence the wider type.
        const __int128 offset = (static_cast<__int128>(2) * i * minor_len + steps) / (2 * static_cast<__int128>(steps));
        const std::int64_t major = major0 + major_dir * i;
        const std::int64_t minor = minor0 + minor_dir * static_cast<std::int64_t>(offset);
        if (x_major) plot(major, minor, colour);
        else plot(minor, major, colour);
    }
}

void Raster::ellipse(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                     std::uint32_t colour) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    // A box without width or height draws nothing, and a zero radius would be divided by below.
    if (right == left || bottom == top) return;
    const long double cx = (static_cast<long double>(left) + static_cast<long double>(right)) / 2;
    const long double cy = (static_cast<long double>(top) + static_cast<long double>(bottom)) / 2;
    const long double rx = (static_cast<long double>(right) - static_cast<long double>(left)) / 2;
    const long double ry = (static_cast<long double>(bottom) - static_cast<long double>(top)) / 2;
    const std::int64_t from = std::max<std::int64_t>(top, 0), to = std::min<std::int64_t>(bottom, height_);
    for (std::int64_t y = from; y < to; ++y) {
        // Pixel centres inside the ellipse on this row.
        const long double v = (static_cast<long double>(y) + 0.5L - cy) / ry;
        // From the ellipse equation: the half width of a row is rx * sqrt(1 - v * v), and a
        // negative value means the row misses the shape.
        const long double w = 1 - v * v;
        if (w < 0) continue;
        const long double half = rx * std::sqrt(w);
        // First and last column whose centre is inside. In a 4 by 4 box at the origin, row 0 has
        // half = 1.32, so a = 1 and b = 2, while row 1 fills columns 0 to 3.
        const std::int64_t a = static_cast<std::int64_t>(std::ceil(cx - half - 0.5L));
        const std::int64_t b = static_cast<std::int64_t>(std::floor(cx + half - 0.5L));
        // b is inclusive and span's end is not, hence the + 1; the min and max keep rounding from
        // leaving the box.
        span(y, std::max(a, left), std::min(b + 1, right), colour);
    }
}

void Raster::text(std::int64_t x, std::int64_t y, std::string_view utf8, std::uint32_t colour) {
    std::size_t p = 0;
    for (std::int64_t cell = x; p < utf8.size() && cell < width_; cell += 8) {
        // One code point; a malformed byte is one unknown character.
        const unsigned char b0 = static_cast<unsigned char>(utf8[p]);
        char32_t cp = b0;
        // The leading bits give the sequence length; 0 marks a byte that cannot start one, such as
        // a stray continuation byte.
        std::size_t n = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
        if (n == 0 || p + n > utf8.size()) {
            cp = 0xFFFD;
            n = 1;
        } else if (n > 1) {
            // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4
            // bytes. The bytes C3 A9 become 3 << 6 | 0x29 = 0xE9.
            cp = b0 & (0x7F >> n);
            for (std::size_t k = 1; k < n; ++k) {
                const unsigned char c = static_cast<unsigned char>(utf8[p + k]);
                if ((c & 0xC0) != 0x80) {
                    cp = 0xFFFD;
                    // Only the bytes before the offending one are consumed, so a normal character
                    // after a broken sequence is still drawn.
                    n = k;
                    break;
                }
                cp = (cp << 6) | (c & 0x3F);
            }
        }
        p += n;
        // A cell wholly left of the buffer is skipped only after decoding, because the text
        // position has to advance with it.
        if (cell + 8 <= 0) continue;
        const Glyph8x16& g = font8x16_glyph(cp);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 8; ++c)
                if (g[static_cast<std::size_t>(r)] & (0x80 >> c)) plot(cell + c, y + r, colour);
    }
}

std::uint32_t raster_colour(double r, double g, double b) noexcept {
    auto channel = [](double v) -> std::uint32_t {
        if (!(v > 0)) return 0;  // NaN too
        if (v >= 255) return 255;
        return static_cast<std::uint32_t>(std::llround(v));
    };
    // Packs red into bits 16 to 23, green into 8 to 15 and blue into the low byte; (255, 127.5, 0)
    // rounds to 0xFF8000.
    return (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

// Each target pixel copies one source pixel without blending; widening 2 columns to 4 reads
// columns 0, 0, 1, 1. As x stays below dst_width, the quotient stays below the source width. The
// caller provides room for dst_width * dst_height pixels.
void raster_stretch(const Raster& src, std::int32_t dst_width, std::int32_t dst_height, std::uint32_t* dst) noexcept {
    const std::int64_t sw = src.width(), sh = src.height();
    for (std::int64_t y = 0; y < dst_height; ++y) {
        const std::int32_t sy = static_cast<std::int32_t>(y * sh / dst_height);
        for (std::int64_t x = 0; x < dst_width; ++x)
            dst[y * dst_width + x] = src.at(static_cast<std::int32_t>(x * sw / dst_width), sy);
    }
}

}  // namespace ZevoStd
