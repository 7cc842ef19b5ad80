/*
 * Checks the path of a program to be run in a separate engine process, builds that process's
 * command line, runs it and turns its exit status into a result or a script error. The path check
 * comes first, since the kind is judged from the file name alone and in turn decides whether the
 * command line asks for bytecode loading. The child is given the snapshot paths, so these files
 * must stay in place until it has ended.
 */
#include "stdlib/async/isolated_program.h"

#include <string>
#include <system_error>
#include <vector>

#include "base/path_text.h"
#include "stdlib/host/command_runner.h"
#include "stdlib/host/fs_common.h"
#include "stdlib/host/plugin_manifest.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

constexpr std::uint64_t kOutputLimit = 67108864;
constexpr std::size_t kQuotedOutput = 8192;

[[noreturn, gnu::cold, gnu::noinline]] void fail_path(const char* name, const char* what, int line) {
    throw JitThrow(std::string(name) + "(): " + what, line);
}

// The size test must come first: for a name shorter than the ending, the subtraction would wrap
// round and compare would throw. For "a.bc" the comparison starts at position 1.
bool ends_with(const std::string& s, const char* end) {
    const std::size_t n = std::char_traits<char>::length(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

}  // namespace

// The exchange lets exactly one caller through, so an explicit call and the destructor can both
// run this. An empty path means that snapshot was not recorded and is skipped. Errors go into ec
// because an exception leaving a noexcept function would end the process.
void AsyncZevoInvocation::remove_snapshots() noexcept {
    if (removed.exchange(true, std::memory_order_acq_rel)) return;
    std::error_code ec;
    if (!program_snapshot.empty()) std::filesystem::remove(program_snapshot, ec);
    if (!input_snapshot.empty()) std::filesystem::remove(input_snapshot, ec);
}

std::filesystem::path async_zevo_regular_absolute_path(const char* name, const std::string& text, int line) {
    if (text.empty() || text.find_first_of("\r\n") != std::string::npos) {
        fail_path(name, "path is empty or contains a newline", line);
    }
    // The OS would stop at a zero byte and open a shorter name than the one
    // whose ending was checked.
    if (text.find('\0') != std::string::npos) fail_path(name, "path must name a regular file", line);
    std::error_code ec;
    const std::string absolute = path_absolute_text(text, ec);
    if (ec) fail_path(name, "cannot resolve path", line);
    std::filesystem::path path = fs_path_from_utf8(absolute);
    // With an error code this query returns false instead of throwing, so a missing file and one
    // that cannot be examined get the same message as a folder. A symbolic link to a regular file
    // is accepted.
    if (!std::filesystem::is_regular_file(path, ec)) fail_path(name, "path must name a regular file", line);
    return path;
}

AsyncZevoProgramKind async_zevo_program_kind(const std::filesystem::path& program, int line) {
    std::string name = fs_path_to_utf8(program.filename());
    // Only A to Z are changed, whatever the locale, so the bytes of UTF-8 characters stay intact:
    // "MAIN.ZEVO.BC" becomes "main.zevo.bc" and is taken as bytecode.
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ends_with(name, ".bc")) return AsyncZevoProgramKind::bytecode;
    if (ends_with(name, ".zevo")) return AsyncZevoProgramKind::source;
    throw JitThrow("async_zevo(): program must end in .zevo, .zevo.bc, or .bc", line);
}

std::vector<std::string> async_zevo_child_argv(const std::filesystem::path& engine, AsyncZevoProgramKind kind,
                                               const std::filesystem::path& program_snapshot,
                                               const std::filesystem::path& input_snapshot) {
    std::vector<std::string> argv{fs_path_to_utf8(engine)};
    if (kind == AsyncZevoProgramKind::bytecode) argv.emplace_back("--load");
    argv.push_back(fs_path_to_utf8(program_snapshot));
    argv.emplace_back("--");
    argv.push_back(fs_path_to_utf8(input_snapshot));
    return argv;
}

std::string async_zevo_run_child(const std::vector<std::string>& argv, std::uint64_t timeout_ms, int line,
                                 const AsyncCancellationToken& token) {
    std::vector<std::string> env{"ZEVO_ASYNC_CHILD=1"};
    // A locked engine starts its children locked, whatever the script set.
    if (plugin_policy_locked()) env.emplace_back("ZEVO_PLUGIN_POLICY=manifest-locked");
    CommandCapture run = run_capture_argv_cancellable_status(argv, env, token, kOutputLimit,
                                                             static_cast<std::int64_t>(timeout_ms), true);
    // Returning a member of a local object would copy it; the explicit move avoids that for large
    // outputs.
    if (run.status == 0) return std::move(run.output);
    std::string msg = "async_zevo(): isolated program exited with code " + std::to_string(run.status);
    if (!run.output.empty()) {
        msg += ": ";
        msg.append(run.output, 0, kQuotedOutput);
        // The marker appears only when something was cut: 8192 bytes of output are quoted whole,
        // 10000 bytes as the first 8192 plus the marker.
        if (run.output.size() > kQuotedOutput) msg += "... [truncated]";
    }
    throw JitThrow(std::move(msg), line);
}

}  // namespace ZevoStd
