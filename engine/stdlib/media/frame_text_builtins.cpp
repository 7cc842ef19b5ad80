// media_frame_to_text: a picture of grey values or RGB/RGBA pixels given as
// nested arrays, rendered as text.

#include <cmath>
#include <string>
#include <vector>

#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/media/frame_text.h"
#include "stdlib/media/media_options.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Flattens a nested array of pixels row by row into brightness values 0..255 and returns the luma
// renderer's text as one string. Unknown option names fail before the picture is looked at, but
// option values are read only after every pixel has been converted. A bad channel, pixel or row
// throws, so no partial picture is returned.
constexpr const char* kName = "media_frame_to_text";

[[noreturn]] void fail(const std::string& rest, int line) { throw JitThrow(std::string(kName) + "(): " + rest, line); }

double channel(const Value& v, const char* what, int line) {
    if (!v.is_num() || !std::isfinite(v.as_num()) || v.as_num() < 0.0 || v.as_num() > 255.0) {
        fail(std::string(what) + " channels must be finite numbers from 0 to 255", line);
    }
    return v.as_num();
}

// The three weights sum to 1, so the result stays within 0..255. Alpha fades a pixel towards
// black: green 255 with alpha 51 gives 0.7152 * 255 * 0.2, about 36.5. A plain number is taken as
// the brightness itself.
double brightness(const Value& pixel, int line) {
    if (pixel.is_num()) return channel(pixel, "grayscale", line);
    if (!pixel.is_arr()) fail("each pixel must be grayscale or an RGB/RGBA array", line);
    const auto& c = pixel.as_array()->elements;
    if (c.size() != 3 && c.size() != 4) fail("RGB pixels need 3 channels and RGBA pixels need 4", line);
    const double r = channel(c[0], "RGB", line);
    const double g = channel(c[1], "RGB", line);
    const double b = channel(c[2], "RGB", line);
    const double alpha = c.size() == 4 ? channel(c[3], "alpha", line) / 255.0 : 1.0;
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) * alpha;
}

Value b_media_frame_to_text(const Value* args, int argc, int line) {
    need_args(kName, argc, 1, 2, line);
    const GCArray* rows = need_arr(kName, args[0], 0, line);
    const GCDict* options = argc >= 2 ? need_dict(kName, args[1], 1, line) : nullptr;
    media_validate_options(kName, options, {"gamma", "invert", "dither", "charset"}, line);
    if (rows->elements.empty()) fail("frame must contain at least one row", line);
    const Value first = rows->elements[0];
    // The first row sets the width for the whole frame. It must not be empty, because the size
    // test below divides by that width.
    if (!first.is_arr() || first.as_array()->elements.empty()) fail("frame rows must be non-empty arrays", line);
    const std::size_t width = first.as_array()->elements.size();
    const std::size_t height = rows->elements.size();
    // Runs before the grid is reserved, and divides so that the product cannot overflow. A width
    // of 2048 allows at most 2048 rows.
    if (4194304 / width < height) fail("frame exceeds the pixel safety limit", line);
    std::vector<double> grid;
    grid.reserve(width * height);
    for (const Value& row : rows->elements) {
        if (!row.is_arr() || row.as_array()->elements.size() != width) fail("frame rows must have equal width", line);
        for (const Value& pixel : row.as_array()->elements) grid.push_back(brightness(pixel, line));
    }
    const MediaTextStyle style = media_text_style(kName, options, line);
    return Value::string(media_render_luma(kName, std::move(grid), width, height, style, line));
}

constexpr BuiltinEntry kEntries[] = {
    {"media_frame_to_text", b_media_frame_to_text, "media_frame_to_text(pixels, [options])",
     "Converts a grayscale, RGB, or RGBA pixel matrix to one ASCII text frame."},
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> media_frame_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
