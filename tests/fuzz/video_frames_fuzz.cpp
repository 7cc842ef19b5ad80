// libFuzzer target: the video decoder's stream of binary PGM frames. The
// first two bytes choose the request (width 1..8, height automatic or
// 1..7, 1..4 frames, the text aspect) and the style (invert, dither,
// gamma); the rest is the stream. What is accepted is 1..max_frames
// pictures of exactly the requested shape, truncated only when the stream
// held one frame more; what is refused says so under the builtin's name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "stdlib/media/video_frames.h"
#include "vm/gc.h"
#include "vm/jit_throw.h"

namespace {

[[noreturn]] void violated(const char* what, const std::string& detail) {
    std::fprintf(stderr, "invariant broken: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    ZevoStd::VideoRequest r;
    r.width = 1 + (data[0] & 7);
    r.height = data[1] & 7;
    r.max_frames = 1 + ((data[1] >> 3) & 3);
    static const double kAspects[] = {0.5, 1, 2, 0.1};
    r.char_aspect = kAspects[(data[1] >> 5) & 3];
    ZevoStd::MediaTextStyle style;
    style.glyphs = ZevoStd::media_split_glyphs("fuzz", style.charset, 1);
    style.invert = data[0] & 8;
    style.dither = data[0] & 16;
    style.gamma = (data[0] & 32) ? 2.2 : 1.0;

    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
    try {
        const ZevoStd::DecodedVideo out = ZevoStd::media_read_video_frames(in, r, style, 1);
        if (out.frames.empty() || out.frames.size() > r.max_frames) violated("frame count", "");
        if (out.width != r.width || (r.height != 0 && out.rows != r.height)) violated("frame shape", "");
        if (out.truncated != false && out.frames.size() != r.max_frames) violated("truncated early", "");
        for (const std::string& frame : out.frames) {
            std::size_t rows = 1, column = 0;
            for (char c : frame) {
                if (c == '\n') {
                    if (column != r.width) violated("row width", frame);
                    ++rows;
                    column = 0;
                } else if (style.charset.find(c) == std::string::npos) {
                    violated("glyph outside the charset", frame);
                } else {
                    ++column;
                }
            }
            if (column != r.width || rows != out.rows) violated("picture shape", frame);
        }
    } catch (const JitThrow& e) {
        if (e.message.rfind("media_video_to_text(): ", 0) != 0) violated("message", e.message);
    }
    GC::shutdown();
    return 0;
}
