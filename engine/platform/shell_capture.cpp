#include <cerrno>

#include <unistd.h>

#include "platform/child_capture.h"
#include "platform/process_spawn.h"

ZevoCapture zevo_run_shell_capture(const std::string& text) { return zevo_run_argv_capture({"/bin/sh", "-c", text}); }

ZevoCapture zevo_run_argv_capture(const std::vector<std::string>& argv) {
    ZevoCapture capture;
    ZevoSpawnRequest request;
    request.argv = argv;
    request.capture_stdout = true;
    const ZevoSpawnResult child = zevo_spawn(request);
    if (child.pid < 0) return capture;

    // Read by length until end of file: zero bytes and carriage returns are
    // output like any other.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(child.read_fd, buffer, sizeof buffer);
        if (n > 0) {
            capture.output.append(buffer, static_cast<std::size_t>(n));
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
