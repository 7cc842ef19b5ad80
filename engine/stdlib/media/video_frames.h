#pragma once
// The decoder's frame stream: binary PGM frames one after another, each
// checked against the request and rendered to one text picture.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "stdlib/media/frame_text.h"

namespace ZevoStd {

struct VideoRequest {
    std::uint64_t width = 80;
    std::uint64_t height = 0;  // 0: automatic
    double fps = 8;
    std::uint64_t max_frames = 300;
    std::uint64_t timeout_ms = 120000;
    double start = 0;
    bool has_duration = false;
    double duration = 0;
    double char_aspect = 0.5;
};

struct DecodedVideo {
    std::vector<std::string> frames;
    std::uint64_t width = 0;
    std::uint64_t rows = 0;
    std::uint64_t height = 0;
    bool truncated = false;
};

// Reads every frame of the stream; failures throw JitThrow
// "media_video_to_text(): ..." at line.
DecodedVideo media_read_video_frames(std::istream& in, const VideoRequest& r, const MediaTextStyle& style, int line);

}  // namespace ZevoStd
