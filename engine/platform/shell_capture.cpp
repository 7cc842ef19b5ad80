#include <cerrno>
#include <limits>

#include <unistd.h>

#include "platform/child_capture.h"
#include "platform/process_spawn.h"

namespace {

// Reads until end of file, or until more than limit bytes have come; the
// output is then cut to limit and the pipe closed, so a child still writing
// ends on SIGPIPE instead of being drained forever.
ZevoCapture capture_argv(const std::vector<std::string>& argv, std::size_t limit, bool with_stderr = false,
                         const std::vector<std::string>& drop_env = {}) {
    ZevoCapture capture;
    ZevoSpawnRequest request;
    request.argv = argv;
    request.drop_env = drop_env;
    request.capture_stdout = true;
    request.capture_stderr = with_stderr;
    const ZevoSpawnResult child = zevo_spawn(request);
    if (child.pid < 0) return capture;

    // Read by length until end of file: zero bytes and carriage returns are
    // output like any other.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(child.read_fd, buffer, sizeof buffer);
        if (n > 0) {
            capture.output.append(buffer, static_cast<std::size_t>(n));
            if (capture.output.size() > limit) {
                capture.output.resize(limit);
                break;
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(child.read_fd);
    capture.status = zevo_wait_child(child.pid);
    return capture;
}

}  // namespace

ZevoCapture zevo_run_shell_capture(const std::string& text, const std::vector<std::string>& drop_env) {
    return zevo_run_argv_capture({"/bin/sh", "-c", text}, drop_env);
}

ZevoCapture zevo_run_shell_capture_limited(const std::string& text, std::size_t limit,
                                           const std::vector<std::string>& drop_env) {
    return capture_argv({"/bin/sh", "-c", text}, limit, false, drop_env);
}

ZevoCapture zevo_run_argv_capture(const std::vector<std::string>& argv, const std::vector<std::string>& drop_env) {
    return capture_argv(argv, std::numeric_limits<std::size_t>::max(), false, drop_env);
}

ZevoCapture zevo_run_argv_capture_merged(const std::vector<std::string>& argv) {
    return capture_argv(argv, std::numeric_limits<std::size_t>::max(), true);
}
