// Video to text against a fake decoder (a shell script that records its
// arguments and writes chosen PGM bytes), the bounded runner, the PGM token
// reader, and one end-to-end run of the real ffmpeg when it is installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "vm/gc.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/host/host_test_util.h"
#include "stdlib/media/frame_text.h"
#include "stdlib/media/media_runner.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::thrown_message;
using host_test::EnvVar;
using host_test::ScratchDir;
using host_test::slurp;

// Runs the media_video_to_text builtin against shell scripts in the decoder's place, then tests
// the pieces below it directly. A test writes a script with fake() or recording_fake(), passes its
// path in an options() dictionary, and calls convert() for the document or failure() for the error
// text. The fixture sends temporary files to a folder of its own, so leftovers() can tell whether
// a run cleaned up after itself. The MediaRunner, PgmTokens and Glyphs suites need no fixture and
// call the ZevoStd functions themselves.
class VideoText : public builtin_test::HeapTest {
protected:
    ScratchDir dir;
    EnvVar tmpdir{"TMPDIR", nullptr};
    std::string source;

    void SetUp() override {
        // The temporary folder lies below the scratch root, not at it: scripts, clip and
        // recordings go into the root and would otherwise show up in leftovers().
        setenv("TMPDIR", dir.path("tmp").c_str(), 1);
        std::filesystem::create_directory(dir.path("tmp"));
        source = dir.put("clip.y4m", "not really a video");
    }

    // An executable sh script with body; "$out" is its last argument.
    std::string fake(const std::string& name, const std::string& body) const {
        // A for loop without a list walks the positional parameters and leaves the last one in
        // out: arguments -f pgm x give out=x. It does not shift them, so body can still use "$@".
        const std::string p = dir.put(name, "#!/bin/sh\nfor out; do :; done\n" + body + "\n");
        chmod(p.c_str(), 0755);
        return p;
    }

    // A decoder that records argv and the output folder's mode, then writes
    // the bytes of frames.bin to the output.
    std::string recording_fake(const std::string& frames, const std::string& extra = "") const {
        // The frames go through a file because PGM samples may be NUL or other bytes that shell
        // text cannot carry.
        dir.put("frames.bin", frames);
        // printf reuses its format for every argument, giving one per line, the layout lines_of()
        // builds. The folder's mode is taken here because the folder is gone once the call
        // returns. extra runs after the frames are written.
        return fake("ffmpeg", "printf '%s\\n' \"$@\" > " + dir.path("argv") + "\nstat -c %a \"$(dirname \"$out\")\" > " +
                                  dir.path("mode") + "\ncat " + dir.path("frames.bin") + " > \"$out\"\n" + extra);
    }

    static GCDict* options(std::initializer_list<std::pair<const char*, Value>> entries) {
        GCDict* d = GC::allocate<GCDict>();
        for (const auto& [k, v] : entries) d->entries[k] = v;
        return d;
    }

    Value convert(GCDict* opts) { return call("media_video_to_text", {Value::string(source), Value::object(opts)}); }
    std::string failure(GCDict* opts) {
        return thrown_message([&] { convert(opts); });
    }
    std::vector<std::string> leftovers() const { return ScratchDir::entries_of(dir.path("tmp")); }
};

// One newline parts the header from the raw samples. Nothing compares their number with w * h,
// which the short payload row relies on when it passes one byte for a 2x1 frame. samples is a
// std::string, so zero bytes survive.
std::string pgm(int w, int h, int maximum, const std::string& samples) {
    return "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + std::to_string(maximum) + "\n" + samples;
}

std::string lines_of(const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& i : items) s += i + "\n";
    return s;
}

TEST_F(VideoText, DefaultArgumentListAndDocument) {
    const std::string ffmpeg = recording_fake(pgm(80, 2, 255, std::string(80, '\0') + std::string(80, '\xff')));
    const Value doc = convert(options({{"ffmpeg", Value::string(ffmpeg)}}));
    const std::string out = dir.path("tmp");
    std::string argv = slurp(dir.path("argv"));
    // The output path has a fresh folder name; pin the rest exactly.
    const std::size_t at = argv.find(out + "/zevo_text_video_");
    ASSERT_NE(at, std::string::npos) << argv;
    // The inner find() counts from at, so at is added back to index argv itself. Matching up to
    // the end proves that the output path is the last argument.
    EXPECT_EQ(argv.substr(at + argv.substr(at).find("/frames.pgmstream")), "/frames.pgmstream\n");
    argv.erase(at);
    // By default the height follows the picture's shape within 1 to 512: a 1920x1080 clip gives
    // round(1080*80/1920) = 45 rows. The commas inside min() and max() need a backslash because a
    // bare comma would end the filter. The 301st frame is the spare one that marks a longer clip
    // as truncated, like the third frame in TruncationAndRescaledSamples.
    EXPECT_EQ(argv, lines_of({"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-protocol_whitelist",
                              "file,pipe", "-i", source, "-map", "0:v:0", "-vf",
                              "fps=8,scale=80:min(512\\,max(1\\,round(ih*80/iw))):flags=area", "-frames:v", "301",
                              "-an", "-sn", "-dn", "-pix_fmt", "gray", "-f", "image2pipe", "-vcodec", "pgm"}));
    EXPECT_EQ(slurp(dir.path("mode")), "700\n");
    EXPECT_TRUE(leftovers().empty());

    const auto& e = doc.as_dict()->entries;
    EXPECT_EQ(e.at("schema").to_str(), "zevo.media.ascii-frames.v1");
    EXPECT_EQ(e.at("format").to_str(), "zevo.text-video.v1");
    EXPECT_EQ(e.at("backend").to_str(), "ffmpeg-pgm");
    EXPECT_EQ(e.at("decoder").to_str(), ffmpeg);
    EXPECT_EQ(e.at("source").to_str(), source);
    EXPECT_EQ(e.at("width").as_num(), 80);
    EXPECT_EQ(e.at("height").as_num(), 1);  // 2 pixel rows x 0.5
    EXPECT_EQ(e.at("source_frame_height").as_num(), 2);
    EXPECT_EQ(e.at("frame_count").as_num(), 1);
    EXPECT_EQ(e.at("frame_duration_ms").as_num(), 125);
    EXPECT_EQ(e.at("sampled_duration").as_num(), 0.125);
    EXPECT_EQ(e.at("truncated").is_true(), false);
    // One text row halfway between the black and the white pixel row:
    // 0.5 of the ramp, level 5 with halves going up.
    EXPECT_EQ(e.at("frames").as_array()->elements[0].to_str(), std::string(80, '+'));
}

TEST_F(VideoText, StartDurationAndFixedHeightShapeTheCommand) {
    const std::string ffmpeg = recording_fake(pgm(4, 2, 255, std::string(8, '\x80')));
    const Value doc = convert(options({{"ffmpeg", Value::string(ffmpeg)},
                                       {"width", Value::number(4)},
                                       {"height", Value::number(2)},
                                       {"fps", Value::number(0.1)},
                                       {"start", Value::number(2.5)},
                                       {"duration", Value::number(1.0 / 3.0)}}));
    const std::string argv = slurp(dir.path("argv"));
    EXPECT_NE(argv.find("-y\n-ss\n2.5\n-protocol_whitelist\n"), std::string::npos) << argv;
    EXPECT_NE(argv.find("\n-t\n0.333333333333\n-map\n"), std::string::npos) << argv;
    // With both sides given, the picture is scaled to fit inside 4x2 and centred on black. A
    // square clip becomes 2x2, and (ow-iw)/2 = (4-2)/2 puts one black column on either side.
    EXPECT_NE(argv.find("\nfps=0.1,scale=4:2:force_original_aspect_ratio=decrease:flags=area,pad=4:2:(ow-iw)/2:(oh-ih)/"
                        "2:color=black\n"),
              std::string::npos)
        << argv;
    const auto& e = doc.as_dict()->entries;
    EXPECT_EQ(e.at("frame_duration_ms").as_num(), 10000);
    EXPECT_EQ(e.at("timestamps").as_array()->elements[0].as_num(), 2.5);
    // A given height is the number of text rows: two pixel rows stay two, whereas the derived
    // height of the default test halves them to one.
    EXPECT_EQ(e.at("height").as_num(), 2);
}

TEST_F(VideoText, FrameLoop) {
    const std::string two = pgm(2, 1, 255, "\x01\xff");
    struct Case {
        const char* what;
        std::string stream;
        std::string error;  // "" for success
    };
    // A 16-bit maximum is refused even with enough samples behind it, and a file of white space
    // gets a different message from an empty one. In the size change row the width still fits the
    // option, but the first frame has set the height to 1, so 2 is refused. With max_frames 2 a
    // third frame is still allowed as the truncation mark; the fourth breaks the contract.
    const Case cases[] = {
        {"not pgm", "P6\n2 1\n255\n\x01\xff", "media_video_to_text(): decoder output is not binary PGM"},
        {"bad width", "P5\n2x 1\n255\n", "media_video_to_text(): decoded PGM width is invalid"},
        {"cut header", "P5\n2 1", "media_video_to_text(): decoded PGM header is truncated"},
        {"zero height", pgm(2, 0, 255, ""), "media_video_to_text(): decoded frame exceeds the pixel safety limit"},
        {"16-bit", pgm(2, 1, 65535, "abcd"), "media_video_to_text(): decoder must emit 8-bit PGM frames"},
        {"other width", pgm(3, 1, 255, "abc"), "media_video_to_text(): decoder returned unexpected frame dimensions"},
        {"short payload", pgm(2, 1, 255, "a"), "media_video_to_text(): decoded PGM pixel payload is truncated"},
        {"size change", two + pgm(2, 2, 255, "abcd"),
         "media_video_to_text(): decoded frame dimensions changed mid-stream"},
        {"too many", two + two + two + two, "media_video_to_text(): decoder exceeded its frame contract"},
        {"only space", " \n\t ", "media_video_to_text(): decoder produced no readable video frames"},
        {"empty", "", "media_video_to_text(): decoder produced no video frames"},
        {"comments", "P5 # made by hand\n2\n# between\n1 255\n\x01\xff", ""},
    };
    for (const Case& c : cases) {
        const std::string ffmpeg = recording_fake(c.stream);
        EXPECT_EQ(failure(options({{"ffmpeg", Value::string(ffmpeg)},
                                   {"width", Value::number(2)},
                                   {"max_frames", Value::number(2)}})),
                  c.error)
            << c.what;
        EXPECT_TRUE(leftovers().empty()) << c.what;
    }
}

TEST_F(VideoText, TruncationAndRescaledSamples) {
    // Maximum 15: 15 becomes 255 and 7 becomes 119; 200 lies above the
    // maximum and is clamped to white.
    const std::string frame = pgm(3, 1, 15, std::string("\x0f\x07\xc8", 3));
    // Three frames against a limit of two: the third is left out of the document and sets
    // truncated.
    const std::string ffmpeg = recording_fake(frame + frame + frame);
    const Value doc = convert(options({{"ffmpeg", Value::string(ffmpeg)},
                                       {"width", Value::number(3)},
                                       {"height", Value::number(1)},
                                       {"max_frames", Value::number(2)},
                                       {"charset", Value::string("0123456789")}}));
    const auto& e = doc.as_dict()->entries;
    EXPECT_EQ(e.at("frame_count").as_num(), 2);
    EXPECT_TRUE(e.at("truncated").is_true());
    // 119/255*9 = 4.2 -> level 4.
    EXPECT_EQ(e.at("frames").as_array()->elements[1].to_str(), "949");
}

TEST_F(VideoText, DecoderFailures) {
    struct Case {
        const char* what;
        std::string body;
        std::int64_t timeout_ms;
        std::string error;
    };
    // Error output joins the message after a colon, without its trailing newlines; with no error
    // output the colon is gone too. A death by signal is reported the shell's way, 128 + 9 = 137
    // for kill -9. The timeout row sleeps 30 seconds against a limit of 1000 ms, so the limit is
    // what ends it.
    const Case cases[] = {
        {"exit code", "printf 'bad input\\n\\n' >&2; exit 3", 120000,
         "media_video_to_text(): ffmpeg failed with exit code 3: bad input"},
        {"silent exit", "exit 4", 120000, "media_video_to_text(): ffmpeg failed with exit code 4"},
        {"killed", "kill -9 $$", 120000, "media_video_to_text(): ffmpeg failed with exit code 137"},
        {"timeout", "exec sleep 30", 1000, "media_video_to_text(): ffmpeg exceeded timeout_ms"},
    };
    for (const Case& c : cases) {
        const std::string ffmpeg = fake("ffmpeg", c.body);
        EXPECT_EQ(failure(options({{"ffmpeg", Value::string(ffmpeg)},
                                   {"timeout_ms", Value::number(static_cast<double>(c.timeout_ms))}})),
                  c.error)
            << c.what;
        EXPECT_TRUE(leftovers().empty()) << c.what;
    }
}

TEST_F(VideoText, ChildrenOfTheDecoderDoNotOutliveTheCall) {
    // The script writes a complete frame, leaves a sleep in the background and exits normally, so
    // nothing fails or times out. The sleep must be killed on the successful path as well.
    const std::string ffmpeg = recording_fake(pgm(80, 1, 255, std::string(80, 'a')),
                                              "sleep 30 &\necho $! > " + dir.path("child"));
    convert(options({{"ffmpeg", Value::string(ffmpeg)}}));
    const pid_t child = static_cast<pid_t>(std::stol(slurp(dir.path("child"))));
    // Killed with the group; a zombie of it may linger until its parent
    // shell's reaper runs, so look at its state, not just its existence.
    const std::string stat = slurp("/proc/" + std::to_string(child) + "/stat");
    // In /proc the state letter follows the closing parenthesis of the command name, so a zombie
    // reads ") Z ". "<missing>" is what slurp() gives when the process entry is gone.
    EXPECT_TRUE(stat == "<missing>" || stat.find(") Z ") != std::string::npos) << stat;
}

TEST_F(VideoText, FindingTheDecoder) {
    // PATH holds the scratch root alone, where no ffmpeg exists yet, and ZEVO_FFMPEG is unset, so
    // an installed decoder cannot be picked up by chance.
    EnvVar path("PATH", dir.root().c_str());
    EnvVar env("ZEVO_FFMPEG", nullptr);
    EXPECT_EQ(failure(options({})),
              "media_video_to_text(): ffmpeg was not found on PATH; install FFmpeg or pass {ffmpeg: "
              "\"path/to/ffmpeg\"}");
    EXPECT_FALSE(call("media_available", {}).is_true());
    const std::string ffmpeg = recording_fake(pgm(80, 1, 255, std::string(80, 'a')));
    EXPECT_TRUE(call("media_available", {}).is_true());  // along PATH
    dir.put("plain", "not executable");
    EXPECT_FALSE(call("media_ffmpeg_available", {Value::string(dir.path("plain"))}).is_true());
    EXPECT_FALSE(call("media_ffmpeg_available", {Value::string("ffm\npeg")}).is_true());
    // The variable takes precedence over PATH. The script still lies in the root, but naming a
    // file that cannot be executed ends the search instead of falling back to it.
    EnvVar named("ZEVO_FFMPEG", dir.path("plain").c_str());
    EXPECT_FALSE(call("media_available", {}).is_true());
    EXPECT_EQ(failure(options({})),
              "media_video_to_text(): ffmpeg was not found on PATH; install FFmpeg or pass {ffmpeg: "
              "\"path/to/ffmpeg\"}");
    EXPECT_EQ(failure(options({{"ffmpeg", Value::string("a\rb")}})),
              "media_video_to_text(): ffmpeg path is invalid or too long");
}

TEST(MediaRunner, StderrIsKeptToItsLimitAndSizeIsWatched) {
    ScratchDir dir;
    const std::string noisy = dir.put("noisy", "#!/bin/sh\nhead -c 100000 /dev/zero | tr '\\0' x >&2\nexit 1\n");
    chmod(noisy.c_str(), 0755);
    ZevoStd::MediaProcessResult r = ZevoStd::media_run_process({noisy}, 10000, dir.path("out"), 1000);
    EXPECT_EQ(r.exit_code, 1);
    // 65536 of the 100000 bytes are kept. The exit code of 1 without a timeout shows that the
    // other 34464 do not hold the script up.
    EXPECT_EQ(r.error_text.size(), 65536u);
    EXPECT_FALSE(r.timed_out);

    const std::string big = dir.put("big", "#!/bin/sh\nhead -c 5000 /dev/zero > \"$1\"\nexec sleep 30\n");
    chmod(big.c_str(), 0755);
    // The script puts 5000 bytes in the watched file against a limit of 1000, then sleeps past the
    // 20 second timeout. Since timed_out stays false, the size alone stopped it.
    r = ZevoStd::media_run_process({big, dir.path("out")}, 20000, dir.path("out"), 1000);
    EXPECT_TRUE(r.output_too_large);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 127);

    r = ZevoStd::media_run_process({dir.path("missing")}, 1000, dir.path("out"), 1000);
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.error_text, "posix_spawn failed with error 2");
    r = ZevoStd::media_run_process({}, 1000, dir.path("out"), 1000);
    EXPECT_EQ(r.error_text, "empty process argument list");
}

TEST(MediaRunner, CleanErrorAndTemporaryNames) {
    EXPECT_EQ(ZevoStd::media_clean_error("first\nsecond\n\n\n"), "first second");
    EXPECT_EQ(ZevoStd::media_clean_error("  a\t\tb\r\n"), "  a  b");
    const std::string cut = ZevoStd::media_clean_error(std::string(5000, 'z'));
    EXPECT_EQ(cut, std::string(2045, 'z') + "...");

    ScratchDir dir;
    EnvVar tmp("TMPDIR", dir.root().c_str());
    std::filesystem::path a = ZevoStd::media_unique_temp_path(1);
    std::filesystem::path b = ZevoStd::media_unique_temp_path(1);
    EXPECT_NE(a.parent_path(), b.parent_path());
    EXPECT_EQ(a.filename(), "frames.pgmstream");
    struct stat st {};
    ASSERT_EQ(stat(a.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    { ZevoStd::MediaTempFile ga(a), gb(b); }
    // Both guards have left their scope and taken the folders along, although the test itself
    // wrote no frame file into them.
    EXPECT_TRUE(ScratchDir::entries_of(dir.root()).empty());
}

TEST(PgmTokens, ReaderAndNumbers) {
    struct Case {
        std::string input;
        std::vector<std::string> tokens;
        std::string error;
    };
    // Leading zeros stay in the token, which is text here, and # opens a comment at the start of a
    // token but not inside one, so a#b is one token. The length limit is inclusive: 64 characters
    // pass and 65 do not. The byte after "255 " is not read, as the loop stops after four tokens.
    const Case cases[] = {
        {"P5\r\n12 # c\n#x\n007 255 \xff", {"P5", "12", "007", "255"}, ""},
        {"a#b c", {"a#b", "c"}, ""},
        {std::string(65, '1'), {}, "t(): decoded PGM token is too long"},
        {std::string(64, '1') + " ", {std::string(64, '1')}, ""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        std::string token;
        std::vector<std::string> got;
        const std::string error = thrown_message([&] {
            // An empty tokens list means an error is expected, so the loop reads until one comes;
            // otherwise it stops at the expected count and leaves the rest of the stream alone.
            while (got.size() < c.tokens.size() || c.tokens.empty()) {
                // The third argument allows the input to end before a token: the reader then
                // returns false. Without it the same end is an error, as the two streams after the
                // loop show.
                if (!ZevoStd::media_read_pgm_token(in, token, c.tokens.empty(), "t", 1)) break;
                got.push_back(token);
            }
        });
        EXPECT_EQ(error, c.error) << c.input;
        if (c.error.empty()) {
            EXPECT_EQ(got, c.tokens) << c.input;
        }
    }
    std::istringstream eof("  # only a comment");
    std::string token;
    EXPECT_FALSE(ZevoStd::media_read_pgm_token(eof, token, true, "t", 1));
    std::istringstream cut(" ");
    EXPECT_EQ(thrown_message([&] { ZevoStd::media_read_pgm_token(cut, token, false, "t", 1); }),
              "t(): decoded PGM header is truncated");

    EXPECT_EQ(ZevoStd::media_parse_uint("0042", "width", "t", 1), 42u);
    // 2^64 - 1 is the largest value that fits. 2^64 in the list below must be refused, not wrapped
    // to 0.
    EXPECT_EQ(ZevoStd::media_parse_uint("18446744073709551615", "width", "t", 1), UINT64_MAX);
    for (const char* bad : {"", "-1", "1.0", "18446744073709551616", " 1"}) {
        EXPECT_EQ(thrown_message([&] { ZevoStd::media_parse_uint(bad, "maximum", "t", 1); }),
                  "t(): decoded PGM maximum is invalid")
            << bad;
    }
}

TEST(Glyphs, SplitIsStrictUtf8) {
    using ZevoStd::media_split_glyphs;
    EXPECT_EQ(media_split_glyphs("t", "\xe2\x96\x91\xe2\x96\x88", 1),
              (std::vector<std::string>{"\xe2\x96\x91", "\xe2\x96\x88"}));
    struct Case {
        std::string charset;
        const char* error;
    };
    // The four UTF-8 rows are a surrogate, an overlong form, a sequence cut after two of its three
    // bytes and a code point above U+10FFFF.
    const Case cases[] = {
        {"a", "t(): charset must contain at least 2 glyphs"},
        {"", "t(): charset must contain at least 2 glyphs"},
        {"a\tb", "t(): charset must not contain control characters"},
        {"a\x7f", "t(): charset must not contain control characters"},
        {"a\xed\xa0\x80", "t(): charset is not valid UTF-8"},
        {"a\xc0\xaf", "t(): charset is not valid UTF-8"},
        {"a\xe2\x96", "t(): charset is not valid UTF-8"},
        {"a\xf4\x90\x80\x80", "t(): charset is not valid UTF-8"},
        {std::string(257, 'x'), "t(): charset may contain at most 256 glyphs"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(thrown_message([&] { media_split_glyphs("t", c.charset, 1); }), c.error) << c.charset;
    }
    EXPECT_EQ(media_split_glyphs("t", std::string(256, 'x'), 1).size(), 256u);
}

TEST_F(VideoText, RealFfmpegEndToEnd) {
    const std::string ffmpeg = ZevoStd::media_resolve_ffmpeg("");
    if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string clip = dir.path("clip16.y4m");
    const std::string make = "'" + ffmpeg + "' -loglevel error -f lavfi -i testsrc2=size=16x8:rate=10 -t 1 '" + clip + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    source = clip;
    const Value doc = convert(options({{"fps", Value::number(10)}, {"width", Value::number(16)}}));
    const auto& e = doc.as_dict()->entries;
    const auto& frames = e.at("frames").as_array()->elements;
    ASSERT_FALSE(frames.empty());
    for (const Value& f : frames) {
        const std::string text = f.to_str();
        // 8 pixel rows halve to 4 text rows of 16 one-byte glyphs, joined by 3 newlines with none
        // at the end: 67 bytes.
        EXPECT_EQ(text.size(), 4u * 16u + 3u);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    }
    const auto& stamps = e.at("timestamps").as_array()->elements;
    for (std::size_t i = 0; i < stamps.size(); ++i) EXPECT_DOUBLE_EQ(stamps[i].as_num(), i / 10.0);
    EXPECT_EQ(e.at("schema").to_str(), "zevo.media.ascii-frames.v1");
    EXPECT_EQ(e.at("backend").to_str(), "ffmpeg-pgm");
    EXPECT_EQ(e.at("height").as_num(), 4);
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
