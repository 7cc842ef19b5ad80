#include "tools/engine_runs.h"

#include <chrono>
#include <system_error>

#include "core/child_programs.h"
#include "core/host_text.h"

namespace ZevoPkg {

EngineRun run_engine(const std::vector<std::string>& argv, const std::string& working_dir) {
    EngineRun run;
    const auto start = std::chrono::steady_clock::now();
    // The output goes into reports and is shown as captured: the engine's
    // own colours stay out of it, the script's bytes stay as written.
    run.status = run_capture_merged_status_in(argv, working_dir, run.output, {"NO_COLOR=1"});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    run.duration_ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return run;
}

std::filesystem::path relative_name(const std::filesystem::path& file, const std::filesystem::path& base) {
    std::error_code ec;
    std::filesystem::path rel = std::filesystem::relative(file, base, ec);
    // A bare file name has an empty parent, against which nothing is
    // relative: keep the name as given rather than show an empty one.
    if (ec || rel.empty()) return file;
    return rel;
}

std::string argument_path(const std::filesystem::path& path) {
    const std::string text = path_to_utf8(path);
    return !text.empty() && text[0] == '-' ? "./" + text : text;
}

}  // namespace ZevoPkg
