#pragma once
// Finding FFmpeg, running it under the conversion's limits, its private
// temporary directory, and shortening its error output for a message.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ZevoStd {

struct MediaProcessResult {
    std::int32_t exit_code = -1;
    std::string error_text;
    bool timed_out = false;
    bool output_too_large = false;
};

// Never throws for a failure of the child: everything is in the result.
MediaProcessResult media_run_process(const std::vector<std::string>& argv, std::uint32_t timeout_ms,
                                     const std::filesystem::path& output, std::uint64_t size_limit);

// The absolute path of an executable regular file for the request ("ffmpeg"
// along PATH when empty), or "".
std::string media_resolve_ffmpeg(const std::string& requested);

// One line of at most 2048 bytes.
std::string media_clean_error(std::string text);

// "frames.pgmstream" inside a new 0700 directory of the temporary folder.
std::filesystem::path media_unique_temp_path(int line);

// Removes the file and then its (empty) directory when it goes away.
class MediaTempFile {
public:
    explicit MediaTempFile(std::filesystem::path path) noexcept : path_(std::move(path)) {}
    ~MediaTempFile();
    MediaTempFile(const MediaTempFile&) = delete;
    MediaTempFile& operator=(const MediaTempFile&) = delete;
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace ZevoStd
