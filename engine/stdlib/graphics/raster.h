// The drawing window's back buffer: 32-bit pixels 0x00RRGGBB, row-major,
// and the shapes drawn into it with the geometry scripts expect of the
// window (fills cover [left, right) x [top, bottom); a line leaves out its
// end point). Everything is clipped to the buffer, so any coordinate is
// safe however far outside it lies.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ZevoStd {

class Raster {
public:
    Raster(std::int32_t width, std::int32_t height);

    std::int32_t width() const noexcept { return width_; }
    std::int32_t height() const noexcept { return height_; }
    const std::uint32_t* pixels() const noexcept { return pixels_.data(); }
    std::uint32_t at(std::int32_t x, std::int32_t y) const noexcept {
        return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
    }

    void fill_rect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, std::uint32_t colour);
    void line(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::uint32_t colour);
    // Corners in any order.
    void rectangle(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, std::uint32_t colour);
    // Fills the ellipse inscribed in the box; an empty box paints nothing.
    void ellipse(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, std::uint32_t colour);
    // UTF-8 text, 8 pixels a character, (x, y) the top left corner; the
    // background stays.
    void text(std::int64_t x, std::int64_t y, std::string_view utf8, std::uint32_t colour);

private:
    void plot(std::int64_t x, std::int64_t y, std::uint32_t colour) noexcept {
        if (x >= 0 && y >= 0 && x < width_ && y < height_)
            pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = colour;
    }
    void span(std::int64_t y, std::int64_t from, std::int64_t to, std::uint32_t colour) noexcept;

    std::int32_t width_, height_;
    std::vector<std::uint32_t> pixels_;
};

// 0x00RRGGBB of three script numbers: each rounded half away from zero and
// clamped to 0..255 (NaN gives 0).
std::uint32_t raster_colour(double r, double g, double b) noexcept;

// Copies src stretched to dst_width x dst_height by nearest neighbour.
void raster_stretch(const Raster& src, std::int32_t dst_width, std::int32_t dst_height, std::uint32_t* dst) noexcept;

}  // namespace ZevoStd
