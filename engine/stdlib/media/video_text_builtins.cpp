// Video to text: FFmpeg decodes, samples and scales a local video into a
// stream of grey PGM frames in a private temporary file; each frame becomes
// one text picture of the result document.

#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "platform/environment.h"
#include "stdlib/core/checkers.h"
#include "base/path_text.h"
#include "stdlib/media/frame_text.h"
#include "stdlib/media/media_options.h"
#include "stdlib/media/media_runner.h"
#include "stdlib/media/video_frames.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

// A number for the FFmpeg command line: 12 significant digits, classic locale.
std::string media_decimal(double d) {
    std::ostringstream out;
    // Commas separate filters in the -vf text, so a locale that writes 12,5 for 12.5 would split
    // the filter.
    out.imbue(std::locale::classic());
    // The default of 6 digits would turn 12345.678 into 12345.7.
    out.precision(12);
    out << d;
    return out.str();
}

namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "media_video_to_text";
// Applied three times: to the estimate before decoding, to the output while the child runs, and to
// the finished file's size.
constexpr std::uint64_t kStreamLimit = 536870912;
constexpr std::uint64_t kPixelLimit = 4194304;
// Covers the text of all frames together; the renderer limits each single frame on its own.
constexpr std::uint64_t kTextLimit = 67108864;
constexpr std::size_t kPathLimit = 8192;

[[noreturn]] void fail(const std::string& rest, int line) { throw JitThrow(std::string(kName) + "(): " + rest, line); }

// The explicit length 3 keeps the NUL in the search set, where a plain literal would end before
// it.
bool unusable_text(const std::string& s) noexcept {
    return s.size() > kPathLimit || s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// The "ffmpeg" text, else ZEVO_FFMPEG when set and not empty.
std::string requested_ffmpeg(const std::string& given) {
    if (!given.empty()) return given;
    return zevo_env_get("ZEVO_FFMPEG").value_or("");
}

// A height of 0 means automatic and comes only from an absent key: the accepted range starts at 1,
// so an explicit 0 throws.
VideoRequest read_request(const GCDict* options, int line) {
    VideoRequest r;
    r.width = media_option_integer(kName, options, "width", 80, 1, 512, line);
    if (media_dict_find(options, "height") != nullptr) {
        r.height = media_option_integer(kName, options, "height", 0, 1, 512, line);
    }
    r.fps = media_option_number(kName, options, "fps", 8, 0.1, 60, line);
    r.max_frames = media_option_integer(kName, options, "max_frames", 300, 1, 10000, line);
    r.timeout_ms = media_option_integer(kName, options, "timeout_ms", 120000, 1000, 600000, line);
    r.start = media_option_number(kName, options, "start", 0, 0, 86400, line);
    if (media_dict_find(options, "duration") != nullptr) {
        // Kept apart from the value so that an absent duration leaves -t off the command line.
        r.has_duration = true;
        r.duration = media_option_number(kName, options, "duration", 0, 0.001, 86400, line);
    }
    // char_aspect only shapes the automatic height, so the two keys conflict. Presence counts
    // here, not value: passing the default 0.5 next to a height throws as well.
    if (r.height != 0 && media_dict_find(options, "char_aspect") != nullptr) {
        fail("height and char_aspect are mutually exclusive", line);
    }
    r.char_aspect = media_option_number(kName, options, "char_aspect", 0.5, 0.1, 2, line);
    return r;
}

// With a fixed height the picture is shrunk to fit and padded with black to the exact box, which
// the dimension check in media_read_video_frames relies on. A 1920 x 1080 source in an 80 x 40 box
// becomes about 71 x 40 with bars at the sides.
std::string video_filter(const VideoRequest& r) {
    const std::string w = std::to_string(r.width);
    const std::string f = media_decimal(r.fps);
    if (r.height != 0) {
        const std::string h = std::to_string(r.height);
        return "fps=" + f + ",scale=" + w + ":" + h + ":force_original_aspect_ratio=decrease:flags=area,pad=" + w +
               ":" + h + ":(ow-iw)/2:(oh-ih)/2:color=black";
    }
    // The height follows the source's shape: 1080 * 80 / 1920 gives 45, held within 1 to 512. The
    // backslashes keep the commas inside the expression from ending the filter.
    return "fps=" + f + ",scale=" + w + ":min(512\\,max(1\\,round(ih*" + w + "/iw))):flags=area";
}

// The order matters to FFmpeg: options before -i apply to the input and those after it to the
// output, whose path comes last. So -ss seeks in the source, while -t limits what is written.
std::vector<std::string> ffmpeg_arguments(const std::string& ffmpeg, const std::string& source,
                                          const VideoRequest& r, const std::string& output) {
    std::vector<std::string> a = {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    if (r.start > 0) {
        a.push_back("-ss");
        a.push_back(media_decimal(r.start));
    }
    // The whitelist limits FFmpeg to local files and pipes, so a source that refers to other media
    // cannot make it open network addresses.
    a.insert(a.end(), {"-protocol_whitelist", "file,pipe", "-i", source});
    if (r.has_duration) {
        a.push_back("-t");
        a.push_back(media_decimal(r.duration));
    }
    // One frame more than max_frames is requested so that the reader can tell a cut video from one
    // that ends exactly there. For 300 frames FFmpeg may write 301, and the last one only sets
    // truncated. Only the first video stream is mapped.
    a.insert(a.end(), {"-map", "0:v:0", "-vf", video_filter(r), "-frames:v", std::to_string(r.max_frames + 1), "-an",
                       "-sn", "-dn", "-pix_fmt", "gray", "-f", "image2pipe", "-vcodec", "pgm", output});
    return a;
}

// The rows of text for a decoded frame height.
std::uint64_t text_rows(const VideoRequest& r, std::uint64_t frame_height, int line) {
    if (r.height != 0) return r.height;
    // Characters are usually taller than wide, so pixel rows are scaled by char_aspect: 45 rows at
    // 0.5 give 22.5, which rounds to 23.
    std::uint64_t rows = static_cast<std::uint64_t>(std::llround(static_cast<double>(frame_height) * r.char_aspect));
    // The renderer refuses a height of zero, which a very flat frame could otherwise round to.
    if (rows == 0) rows = 1;
    // The filter caps the pixel height at 512, but a char_aspect of 2 can still double it to 1024.
    if (rows > 512) fail("automatic text height exceeds 512; pass an explicit height", line);
    return rows;
}

// Samples resampled linearly to rows text rows (the samples themselves when
// the heights agree).
std::vector<double> brightness_grid(const std::vector<unsigned char>& samples, std::uint64_t width,
                                    std::uint64_t height, std::uint64_t rows) {
    std::vector<double> grid;
    grid.reserve(static_cast<std::size_t>(width * rows));
    if (rows == height) {
        for (unsigned char s : samples) grid.push_back(s);
        return grid;
    }
    const double h = static_cast<double>(height);
    for (std::uint64_t k = 0; k < rows; ++k) {
        // Maps the centre of text row k to a position among the pixel rows. For 45 pixel rows and
        // 23 text rows, row 0 lands at 0.5 * 45 / 23 - 0.5, about 0.478, and so blends about 52%
        // of pixel row 0 with 48% of row 1.
        double y = (static_cast<double>(k) + 0.5) * h / static_cast<double>(rows) - 0.5;
        // Enlarging can land outside the picture: 2 pixel rows to 4 text rows gives -0.25 for the
        // first and 1.25 for the last. The clamps move these to 0 and 1 and keep the index below
        // valid.
        if (y < 0) y = 0;
        if (y > h - 1) y = h - 1;
        const std::uint64_t y0 = static_cast<std::uint64_t>(std::floor(y));
        const double f = y - static_cast<double>(y0);
        // On the last pixel row both neighbours are that row, so r1 does not point past the
        // samples.
        const std::uint64_t y1 = std::min(height - 1, y0 + 1);
        const unsigned char* r0 = samples.data() + y0 * width;
        const unsigned char* r1 = samples.data() + y1 * width;
        for (std::uint64_t x = 0; x < width; ++x) {
            grid.push_back(r0[x] + (static_cast<double>(r1[x]) - r0[x]) * f);
        }
    }
    return grid;
}

Value string_array(const std::vector<std::string>& items) {
    GCArray* a = GC::allocate<GCArray>();
    a->elements.reserve(items.size());
    for (const std::string& s : items) a->elements.push_back(Value::string(s));
    return Value::object(a);
}

// The arguments are checked in full before the temporary directory is made and FFmpeg starts, so a
// bad option costs no decoding. After the run the stream is read back from the file, rendered
// frame by frame and returned as a dictionary of frames, timestamps and the settings used.
Value b_media_video_to_text(const Value* args, int argc, int line) {
    need_args(kName, argc, 1, 2, line);
    const std::string& source_text = need_str_ref(kName, args[0], 0, line);
    const GCDict* options = argc >= 2 ? need_dict(kName, args[1], 1, line) : nullptr;
    media_validate_options(kName, options,
                           {"width", "height", "fps", "max_frames", "start", "duration", "char_aspect", "charset",
                            "gamma", "invert", "dither", "ffmpeg", "timeout_ms"},
                           line);
    if (source_text.empty() || unusable_text(source_text)) fail("source path is invalid or too long", line);
    fs::path source = fs_path_from_utf8(source_text);
    std::error_code ec;
    const fs::file_status st = fs::status(source, ec);
    if (ec || !fs::is_regular_file(st)) fail("source must be an existing regular file", line);
    fs::path absolute = fs::absolute(source, ec);
    // If the absolute path cannot be formed, the path as given is used. The normalised text goes
    // both to FFmpeg and into the result's source field.
    source = (ec ? source : absolute).lexically_normal();
    const std::string source_utf8 = fs_path_to_utf8(source);

    const VideoRequest r = read_request(options, line);
    // The automatic height is not known yet, so the filter's cap of 512 stands in as the worst
    // case.
    const std::uint64_t h_estimate = r.height != 0 ? r.height : 512;
    // The 1024 added per frame leaves room for the header. At 512 x 512 a frame counts as 263168
    // bytes, 2040 of them fit, and max_frames may be at most 2039 because of the extra frame.
    if (kStreamLimit / (h_estimate * r.width + 1024) < r.max_frames + 1) {
        fail("width/height/max_frames can exceed the decoded-stream safety limit; reduce the requested size", line);
    }
    const MediaTextStyle style = media_text_style(kName, options, line);
    const std::string wanted = requested_ffmpeg(media_option_string(kName, options, "ffmpeg", "", line));
    // Tested after the fallback, so the value of ZEVO_FFMPEG is covered as well as the option.
    if (unusable_text(wanted)) fail("ffmpeg path is invalid or too long", line);
    const std::string ffmpeg = media_resolve_ffmpeg(wanted);
    if (ffmpeg.empty()) {
        fail("ffmpeg was not found on PATH; install FFmpeg or pass {ffmpeg: \"path/to/ffmpeg\"}", line);
    }

    // Created before the run, so each throw further down also removes the file and its directory.
    MediaTempFile temp(media_unique_temp_path(line));
    const std::string output = fs_path_to_utf8(temp.path());
    const MediaProcessResult run = media_run_process(ffmpeg_arguments(ffmpeg, source_utf8, r, output),
                                                     static_cast<std::uint32_t>(r.timeout_ms), temp.path(),
                                                     kStreamLimit);
    // The two flags are tested before the exit code, so a timeout or an oversized output is
    // reported as such and not as a general FFmpeg failure.
    if (run.timed_out) fail("ffmpeg exceeded timeout_ms", line);
    if (run.output_too_large) fail("decoded frame stream exceeds the safety limit", line);
    if (run.exit_code != 0) {
        const std::string detail = media_clean_error(run.error_text);
        fail("ffmpeg failed with exit code " + std::to_string(run.exit_code) + (detail.empty() ? "" : ": " + detail),
             line);
    }
    const std::uintmax_t size = fs::file_size(temp.path(), ec);
    if (ec || size == 0) fail("decoder produced no video frames", line);
    if (size > kStreamLimit) fail("decoded frame stream exceeds the safety limit", line);

    DecodedVideo decoded;
    {
        // Binary mode keeps pixel bytes that look like line ends unchanged. The scope closes the
        // file once the frames are in memory.
        std::ifstream in(temp.path(), std::ios::binary);
        if (!in) fail("cannot open the decoded frame stream", line);
        decoded = media_read_video_frames(in, r, style, line);
    }

    const double count = static_cast<double>(decoded.frames.size());
    GCDict* doc = GC::allocate<GCDict>();
    auto& e = doc->entries;
    e["schema"] = Value::string("zevo.media.ascii-frames.v1");
    e["format"] = Value::string("zevo.text-video.v1");
    e["source"] = Value::string(source_utf8);
    e["decoder"] = Value::string(ffmpeg);
    e["width"] = Value::number(static_cast<double>(decoded.width));
    e["height"] = Value::number(static_cast<double>(decoded.rows));
    e["source_frame_height"] = Value::number(static_cast<double>(decoded.height));
    e["fps"] = Value::number(r.fps);
    e["frame_count"] = Value::number(count);
    // Counts only the frames kept: 300 at 8 fps give 37.5 seconds, and each lasts 125 ms.
    e["sampled_duration"] = Value::number(count / r.fps);
    e["frame_duration_ms"] = Value::number(1000.0 / r.fps);
    e["charset"] = Value::string(style.charset);
    e["gamma"] = Value::number(style.gamma);
    e["inverted"] = Value::boolean(style.invert);
    e["dithered"] = Value::boolean(style.dither);
    e["truncated"] = Value::boolean(decoded.truncated);
    e["backend"] = Value::string("ffmpeg-pgm");
    e["frames"] = string_array(decoded.frames);
    GCArray* stamps = GC::allocate<GCArray>();
    e["timestamps"] = Value::object(stamps);
    stamps->elements.reserve(decoded.frames.size());
    for (std::size_t i = 0; i < decoded.frames.size(); ++i) {
        // Times are seconds in the source, not in the clip: with start 10 and 8 fps, frame 4 is
        // stamped 10.5.
        stamps->elements.push_back(Value::number(static_cast<double>(i) / r.fps + r.start));
    }
    return Value::object(doc);
}

Value b_media_video_text_frames(const Value* args, int argc, int line) {
    return b_media_video_to_text(args, argc, line);
}

// An argument of the wrong type is left to need_str, but an overlong path or one with a line break
// or NUL gives false instead of throwing. Without a path the search falls back to ZEVO_FFMPEG and
// then to ffmpeg on PATH. The program is only looked up, not run.
Value b_media_ffmpeg_available(const char* self, const Value* args, int argc, int line) {
    std::string given = argc >= 1 ? need_str(self, args[0], 0, line) : std::string();
    const std::string wanted = requested_ffmpeg(given);
    if (unusable_text(wanted)) return Value::boolean(false);
    return Value::boolean(!media_resolve_ffmpeg(wanted).empty());
}

// media_video_to_text and media_ascii_frames share one function, and its error messages name
// media_video_to_text for both.
constexpr BuiltinEntry kEntries[] = {
    {"media_video_to_text", b_media_video_to_text, "media_video_to_text(path, [options])",
     "Alias for media_ascii_frames."},
    {"media_ascii_frames", b_media_video_to_text, "media_ascii_frames(path, [options])",
     "Converts a video into ASCII text frames with FFmpeg."},
    {"media_video_text_frames", b_media_video_text_frames, "media_video_text_frames(path, [options])",
     "Alias for media_ascii_frames."},
    named<"media_ffmpeg_available", b_media_ffmpeg_available, 0, 1>("media_ffmpeg_available([ffmpeg_path])",
        "Alias for media_available."),
    alias<"media_available", "media_ffmpeg_available", b_media_ffmpeg_available, 0, 1>("media_available([ffmpeg_path])",
        "Checks whether an FFmpeg program can be found."),
};

}  // namespace

// Each pass takes one frame: four header tokens, then w * h raw bytes that start right after the
// maximum's separator. Only the first token may meet the end of the stream, so a stream cut inside
// a frame throws. The token and sample buffers are reused between frames.
DecodedVideo media_read_video_frames(std::istream& in, const VideoRequest& r, const MediaTextStyle& style, int line) {
    DecodedVideo out;
    std::uint64_t decoded = 0;
    bool have_previous = false;
    std::uint64_t prev_w = 0;
    std::uint64_t prev_h = 0;
    std::uint64_t total = 0;
    std::string token;
    std::vector<unsigned char> samples;
    while (media_read_pgm_token(in, token, true, kName, line)) {
        if (token != "P5") fail("decoder output is not binary PGM", line);
        media_read_pgm_token(in, token, false, kName, line);
        const std::uint64_t w = media_parse_uint(token, "width", kName, line);
        media_read_pgm_token(in, token, false, kName, line);
        const std::uint64_t h = media_parse_uint(token, "height", kName, line);
        media_read_pgm_token(in, token, false, kName, line);
        const std::uint64_t maximum = media_parse_uint(token, "maximum", kName, line);
        // Zero is ruled out first because the limit test divides by h. The limit also bounds the
        // resize below, whatever sizes the header claims.
        if (w == 0 || h == 0 || w > kPixelLimit / h) fail("decoded frame exceeds the pixel safety limit", line);
        if (maximum < 1 || maximum > 255) fail("decoder must emit 8-bit PGM frames", line);
        if (w != r.width || (r.height != 0 && h != r.height)) fail("decoder returned unexpected frame dimensions", line);
        samples.resize(static_cast<std::size_t>(w * h));
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
        if (static_cast<std::uint64_t>(in.gcount()) != w * h) fail("decoded PGM pixel payload is truncated", line);
        if (maximum != 255) {
            // A sample above the maximum is clamped after rescaling.
            for (unsigned char& s : samples) {
                // With a maximum of 15, a sample of 7 becomes 119, while 20 would become 340 and
                // is held at 255.
                const long long v = std::llround(static_cast<double>(s) * 255.0 / static_cast<double>(maximum));
                s = static_cast<unsigned char>(v > 255 ? 255 : v);
            }
        }
        if (++decoded > r.max_frames + 1) fail("decoder exceeded its frame contract", line);
        // With an automatic height the request holds no height to compare with, so a change is
        // noticed only against the previous frame.
        if (have_previous && (w != prev_w || h != prev_h)) fail("decoded frame dimensions changed mid-stream", line);
        const std::uint64_t rows = text_rows(r, h, line);
        if (out.frames.size() < r.max_frames) {
            std::string text = media_render_luma(kName, brightness_grid(samples, w, h, rows), w, rows, style, line);
            // total does not exceed kTextLimit, so the subtraction cannot wrap.
            if (text.size() > kTextLimit - total) fail("text frames exceed the output safety limit", line);
            total += text.size();
            out.frames.push_back(std::move(text));
        } else {
            // The extra frame passes all the checks above but is not rendered; its existence shows
            // that the video went on.
            out.truncated = true;
        }
        have_previous = true;
        prev_w = w;
        prev_h = h;
        out.width = w;
        out.rows = rows;
        out.height = h;
    }
    // Reached when the file is not empty but holds only whitespace or comments.
    if (out.frames.empty()) fail("decoder produced no readable video frames", line);
    return out;
}

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> media_video_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
