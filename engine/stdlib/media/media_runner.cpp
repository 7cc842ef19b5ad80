// FFmpeg lookup, the bounded run, temporary directories and error text.

#include "stdlib/media/media_runner.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "base/path_lookup.h"
#include "platform/bounded_run.h"
#include "platform/private_dir.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace fs = std::filesystem;

// Runs a command as a bounded child process and supplies what surrounds the run: the program
// lookup, a private output directory and a short form of the error text. A caller resolves the
// program, makes the temporary path, hands it to MediaTempFile and then runs with that path as the
// watched output. The outcome comes back as flags, an exit code and text for the caller to judge.
MediaProcessResult media_run_process(const std::vector<std::string>& argv, std::uint32_t timeout_ms,
                                     const fs::path& output, std::uint64_t size_limit) {
    ZevoBoundedRun run;
    run.argv = argv;
    run.timeout_ms = timeout_ms;
    run.watched_path = output.string();
    run.size_limit = size_limit;
    run.stderr_keep = 65536;
    ZevoBoundedRunResult r = zevo_run_bounded(run);
    MediaProcessResult out;
    out.exit_code = r.exit_code;
    out.error_text = std::move(r.error_text);
    out.timed_out = r.timed_out;
    out.output_too_large = r.output_too_large;
    return out;
}

std::string media_resolve_ffmpeg(const std::string& requested) {
    const std::string found = find_command_on_path(requested.empty() ? std::string("ffmpeg") : requested);
    // Not found and found but not executable give the same empty answer.
    if (found.empty() || !zevo_is_executable(found)) return "";
    return found;
}

// Blanks at the end are trimmed before the length is tested, so they do not count towards the
// limit. A longer text keeps 2045 bytes plus three dots, 2048 in all.
std::string media_clean_error(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    std::size_t end = text.size();
    while (end > 0) {
        const char c = text[end - 1];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') break;
        --end;
    }
    text.resize(end);
    if (text.size() > 2048) {
        text.resize(2045);
        text += "...";
    }
    return text;
}

fs::path media_unique_temp_path(int line) {
    // Shared by all calls in the process and atomic, so two threads that read the same clock value
    // still get different names.
    static std::atomic<std::uint64_t> sequence{0};
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) throw JitThrow("media_video_to_text(): cannot locate the temporary directory", line);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    for (int k = 0; k < 128; ++k) {
        const std::uint64_t s = sequence.fetch_add(1);
        const fs::path dir = base / ("zevo_text_video_" + std::to_string(nanos) + "_" + std::to_string(s) + "_" +
                                     std::to_string(k));
        // Private to this user: decoded frames are the video's content.
        const int error = zevo_make_private_dir(dir.string());
        if (error == 0) return dir / "frames.pgmstream";
        // Only a name that is already taken is worth another try; other errors end the search at
        // once.
        if (error != EEXIST) throw JitThrow("media_video_to_text(): cannot create a temporary directory", line);
    }
    throw JitThrow("media_video_to_text(): cannot create a unique temporary path", line);
}

// The file goes first because a directory can be removed only when empty. The error_code overloads
// ignore a failed removal instead of throwing from the destructor.
MediaTempFile::~MediaTempFile() {
    std::error_code ec;
    fs::remove(path_, ec);
    fs::remove(path_.parent_path(), ec);
}

}  // namespace ZevoStd
