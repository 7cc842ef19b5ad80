// PGM header tokens, glyph ramps and the luma renderer.

#include "stdlib/media/frame_text.h"

#include <cmath>

#include "base/utf8_sequence.h"
#include "stdlib/media/media_options.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Takes PGM headers apart and turns grey brightness values into text. The token reader and the
// decimal parser read a header piece by piece and leave the stream at the first pixel byte. The
// style reader cuts the charset into glyphs, and the renderer maps each brightness to one of them.
// The renderer relies on at least two glyphs, which media_split_glyphs enforces. Rejected input
// throws JitThrow with the calling builtin's name and line.
constexpr std::uint64_t kOutputLimit = 67108864;

[[noreturn]] void fail(const char* name, const char* rest, int line) {
    throw JitThrow(std::string(name) + "(): " + rest, line);
}
bool is_space(int c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }


bool option_bool(const char* name, const GCDict* options, const char* key, int line) {
    const Value* v = media_dict_find(options, key);
    if (v == nullptr) return false;
    if (!v->is_bool()) throw JitThrow(std::string(name) + "(): option " + key + " must be a bool", line);
    return v->is_true();
}

}  // namespace

// The first loop only peeks, so the token's first byte is left for the second loop. A '#' starts a
// comment only between tokens; inside a token it is an ordinary byte.
bool media_read_pgm_token(std::istream& in, std::string& token, bool end_allowed, const char* name, int line) {
    token.clear();
    for (;;) {
        const int c = in.peek();
        if (c == std::char_traits<char>::eof()) {
            if (end_allowed) return false;
            fail(name, "decoded PGM header is truncated", line);
        }
        if (is_space(c)) {
            in.get();
            continue;
        }
        if (c == '#') {
            in.get();
            int d;
            while ((d = in.get()) != std::char_traits<char>::eof() && d != '\n') {
            }
            if (in.bad()) fail(name, "cannot read a PGM comment", line);
            // Meeting the end inside a comment sets failbit and eofbit. Clearing them lets the
            // next peek meet the end again and decide by end_allowed.
            in.clear(in.rdstate() & ~(std::ios::failbit | std::ios::eofbit));
            continue;
        }
        break;
    }
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) {
            in.clear(in.rdstate() & ~std::ios::failbit);
            break;
        }
        if (is_space(c)) {
            // One separator is consumed and no more, because after the maximum the next byte is
            // already pixel data. A CR LF pair counts as one.
            if (c == '\r' && in.peek() == '\n') in.get();
            break;
        }
        if (token.size() == 64) fail(name, "decoded PGM token is too long", line);
        token.push_back(static_cast<char>(c));
    }
    if (token.empty()) fail(name, "decoded PGM header is malformed", line);
    return true;
}

std::uint64_t media_parse_uint(const std::string& token, const char* what, const char* name, int line) {
    std::uint64_t value = 0;
    bool ok = !token.empty();
    for (char c : token) {
        if (c < '0' || c > '9') {
            ok = false;
            break;
        }
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying so the value cannot wrap: 1844674407370955161 may be followed
        // by 5, which gives UINT64_MAX, but not by 6.
        if (value > (UINT64_MAX - digit) / 10) {
            ok = false;
            break;
        }
        value = value * 10 + digit;
    }
    if (!ok) throw JitThrow(std::string(name) + "(): decoded PGM " + what + " is invalid", line);
    return value;
}

// Each code point becomes one glyph and duplicates are kept, so a repeated character covers a
// wider band of brightness.
std::vector<std::string> media_split_glyphs(const char* name, const std::string& charset, int line) {
    std::vector<std::string> glyphs;
    const auto* p = reinterpret_cast<const unsigned char*>(charset.data());
    const std::size_t n = charset.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        // A newline inside a glyph would break the layout of one text line per grid row.
        if (lead < 0x80 && (lead < 0x20 || lead == 0x7F)) fail(name, "charset must not contain control characters", line);
        const std::size_t len = ZevoStd::utf8_sequence_length(p + i, p + n);
        if (len == 0) fail(name, "charset is not valid UTF-8", line);
        glyphs.emplace_back(charset, i, len);
        if (glyphs.size() > 256) fail(name, "charset may contain at most 256 glyphs", line);
        i += len;
    }
    if (glyphs.size() < 2) fail(name, "charset must contain at least 2 glyphs", line);
    return glyphs;
}

MediaTextStyle media_text_style(const char* name, const GCDict* options, int line) {
    MediaTextStyle style;
    style.charset = media_option_string(name, options, "charset", style.charset, line);
    style.glyphs = media_split_glyphs(name, style.charset, line);
    style.gamma = media_option_number(name, options, "gamma", 1.0, 0.1, 5.0, line);
    style.invert = option_bool(name, options, "invert", line);
    style.dither = option_bool(name, options, "dither", line);
    return style;
}

std::string media_render_luma(const char* name, std::vector<double> grid, std::uint64_t width,
                              std::uint64_t height, const MediaTextStyle& style, int line) {
    // Division is used so that a huge width times height cannot wrap round to the grid's size.
    if (width == 0 || height == 0 || grid.size() / width != height || grid.size() % width != 0) {
        fail(name, "internal frame shape is invalid", line);
    }
    std::size_t b = 1;
    for (const std::string& g : style.glyphs) b = std::max(b, g.size());
    // Bounds (width * b + 1) * height bytes, b being the longest glyph. The first two tests keep
    // width * b + 1 from overflowing before the third divides by it. An 80 x 45 grid of 3-byte
    // glyphs needs at most 241 * 45 = 10845 bytes.
    if (height > kOutputLimit || (kOutputLimit - height) / b < width || kOutputLimit / (width * b + 1) < height) {
        fail(name, "rendered frame exceeds the output safety limit", line);
    }
    // NaN brightness is taken as black (the clamp below cannot order it).
    const bool plain_gamma = style.gamma == 1.0;
    for (double& v : grid) {
        double n = v / 255.0;
        n = n > 0.0 ? (n < 1.0 ? n : 1.0) : 0.0;
        v = plain_gamma ? n : std::pow(n, style.gamma);
    }
    std::string out;
    out.reserve(static_cast<std::size_t>((width * b + 1) * height));
    const std::size_t levels = style.glyphs.size() - 1;
    const double L = static_cast<double>(levels);
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const auto spread = [&](std::size_t at, double amount) {
        double& cell = grid[at];
        cell += amount;
        cell = cell > 0.0 ? (cell < 1.0 ? cell : 1.0) : 0.0;
    };
    for (std::size_t y = 0; y < h; ++y) {
        if (y > 0) out.push_back('\n');
        for (std::size_t x = 0; x < w; ++x) {
            double g = grid[y * w + x];
            g = g > 0.0 ? (g < 1.0 ? g : 1.0) : 0.0;
            // Rounds to the nearest level: ten glyphs give L = 9, so 0.5 becomes floor(4.5 + 0.5)
            // = 5.
            std::size_t level = static_cast<std::size_t>(std::floor(L * g + 0.5));
            if (level > levels) level = levels;
            // Inversion flips only the glyph; level stays as it is, so the dither error below is
            // still measured against the real brightness.
            out += style.glyphs[style.invert ? levels - level : level];
            if (style.dither) {
                // The rounding error goes to cells not yet visited, and shares past an edge are
                // dropped. For g = 0.5 at level 5 of 9, e is about -0.0556 and the right neighbour
                // gets about -0.0243.
                const double e = g - static_cast<double>(level) / L;
                if (x + 1 < w) spread(y * w + x + 1, e * 7.0 / 16.0);
                if (y + 1 < h) {
                    if (x > 0) spread((y + 1) * w + x - 1, e * 3.0 / 16.0);
                    spread((y + 1) * w + x, e * 5.0 / 16.0);
                    if (x + 1 < w) spread((y + 1) * w + x + 1, e * 1.0 / 16.0);
                }
            }
        }
    }
    return out;
}

}  // namespace ZevoStd
