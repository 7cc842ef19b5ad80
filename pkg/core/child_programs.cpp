#include "core/child_programs.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include <unistd.h>

#include "platform/process_spawn.h"
#include "stdlib/host/path_lookup.h"

namespace ZevoPkg {

namespace {

// Starts argv with standard output, and with `merge` standard error too, on
// one pipe and reads it to the end. `complaint` receives why nothing started.
int run_capture(const std::vector<std::string>& argv, const std::string& working_dir, std::string& output, bool merge,
                std::string* complaint) {
    output.clear();
    const auto refuse = [&](const std::string& why) {
        if (complaint) *complaint = "cannot start " + (argv.empty() ? std::string() : argv[0]) + ": " + why + "\n";
        return -1;
    };
    if (argv.empty() || argv[0].empty()) return refuse("no program named");
    ZevoSpawnRequest request;
    request.argv = argv;
    if (argv[0].find('/') == std::string::npos) {
        request.argv[0] = ZevoStd::find_command_on_path(argv[0]);
        if (request.argv[0].empty()) return refuse("not found on PATH");
    }
    request.capture_stdout = true;
    request.capture_stderr = merge;
    request.working_dir = working_dir;
    std::cout.flush();
    const ZevoSpawnResult child = zevo_spawn(request);
    if (child.pid < 0) return refuse(std::strerror(child.error));

    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(child.read_fd, buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(child.read_fd);
    return zevo_wait_child(child.pid);
}

}  // namespace

int run_capture_command_status(const std::vector<std::string>& argv, std::string& output) {
    return run_capture(argv, {}, output, false, nullptr);
}

int run_capture_command_status_in(const std::vector<std::string>& argv, const std::string& working_dir,
                                  std::string& output) {
    std::string complaint;
    const int status = run_capture(argv, working_dir, output, false, &complaint);
    if (status == -1 && !complaint.empty()) std::cerr << complaint;
    return status;
}

int run_capture_merged_status(const std::vector<std::string>& argv, std::string& output) {
    return run_capture_merged_status_in(argv, {}, output);
}

int run_capture_merged_status_in(const std::vector<std::string>& argv, const std::string& working_dir,
                                 std::string& output) {
    std::string complaint;
    const int status = run_capture(argv, working_dir, output, true, &complaint);
    if (status == -1 && !complaint.empty()) output = complaint;
    return status;
}

std::string run_capture_command(const std::vector<std::string>& argv) {
    std::string output;
    run_capture_command_status(argv, output);
    return output;
}

std::string shell_quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace ZevoPkg
