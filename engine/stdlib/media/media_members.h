#pragma once
// The members of `media` that completion shows, in its order. Each calls
// media_<member>, so the rows name no builtin.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kMedia = std::to_array<ModuleMember>({
    {"available", "", "media.available([ffmpeg_path])"},
    {"ffmpeg_available", "", "media.ffmpeg_available([ffmpeg_path])"},
    {"frame_to_text", "", "media.frame_to_text(pixels, [options])"},
    {"ascii_frames", "", "media.ascii_frames(path, [options])"},
    {"video_to_text", "", "media.video_to_text(path, [options])"},
    {"video_text_frames", "", "media.video_text_frames(path, [options])"},
});

}  // namespace ZevoStd::members
