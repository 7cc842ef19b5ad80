#pragma once
// Grey pictures to text: the PGM header token reader, the glyph ramp and
// the luma renderer shared by media_frame_to_text and the video frames.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class GCDict;

namespace ZevoStd {

struct MediaTextStyle {
    std::string charset = " .:-=+*#%@";
    std::vector<std::string> glyphs;
    double gamma = 1.0;
    bool invert = false;
    bool dither = false;
};

// One header token; false at the end of the stream when end_allowed.
bool media_read_pgm_token(std::istream& in, std::string& token, bool end_allowed, const char* name, int line);

// A plain unsigned decimal; what is "width", "height" or "maximum".
std::uint64_t media_parse_uint(const std::string& token, const char* what, const char* name, int line);

// The charset as single well-formed UTF-8 code points, 2 to 256 of them.
std::vector<std::string> media_split_glyphs(const char* name, const std::string& charset, int line);

// "charset", "gamma", "invert" and "dither" of options (null: the default).
MediaTextStyle media_text_style(const char* name, const GCDict* options, int line);

// The text of a width x height grid of brightness values 0..255; the grid
// is taken by value because dithering changes it in place.
std::string media_render_luma(const char* name, std::vector<double> grid, std::uint64_t width,
                              std::uint64_t height, const MediaTextStyle& style, int line);

}  // namespace ZevoStd
