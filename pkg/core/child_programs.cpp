#include "core/child_programs.h"

#include <cerrno>
#include <iostream>

#include <unistd.h>

#include "platform/process_spawn.h"
#include "stdlib/host/path_lookup.h"

namespace ZevoPkg {

int run_capture_command_status(const std::vector<std::string>& argv, std::string& output) {
    output.clear();
    if (argv.empty() || argv[0].empty()) return -1;
    ZevoSpawnRequest request;
    request.argv = argv;
    if (argv[0].find('/') == std::string::npos) {
        request.argv[0] = ZevoStd::find_command_on_path(argv[0]);
        if (request.argv[0].empty()) return -1;
    }
    request.capture_stdout = true;
    std::cout.flush();
    const ZevoSpawnResult child = zevo_spawn(request);
    if (child.pid < 0) return -1;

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
