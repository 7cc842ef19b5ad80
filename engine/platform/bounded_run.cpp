/*
 * Spawns one child and watches it from the calling thread while a second thread empties its stderr
 * pipe, so a child that writes much cannot stall on a full pipe. Each pass of the loop asks first
 * whether the child has ended, then how large the watched file is, then what the clock says. The
 * closing order matters: the group is killed while its leader is still unreaped, the leader is
 * reaped, the reader is joined, and only then is the collected text used.
 */
#include "platform/bounded_run.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process_spawn.h"

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);

// The size of the file at path, or -1 when it cannot be read.
long long file_size(const std::string& path) noexcept {
    struct stat st {};
    // A file the child has not created yet gives -1, which the size checks take as within the
    // limit.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

// Reads fd to its end, keeping the first keep bytes, then closes it.
void drain(int fd, std::size_t keep, std::string& out) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // With keep at 65536 and 65000 bytes held, a read of 4096 adds 536. Later reads add
        // nothing but go on, to keep the pipe empty.
        if (out.size() < keep) out.append(buf, std::min(static_cast<std::size_t>(n), keep - out.size()));
    }
    ::close(fd);
}

// Has the child ended? Leaves it unreaped, so its pid (and group id) stay
// reserved until the group is killed.
int child_state(pid_t pid) noexcept {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
            // With WNOHANG, waitid also returns 0 when nothing has ended; si_pid is then 0, so
            // comparing it with pid tells the two apart.
            return info.si_pid == pid ? 1 : 0;
        }
        if (errno != EINTR) return -1;
    }
}

}  // namespace

ZevoBoundedRunResult zevo_run_bounded(const ZevoBoundedRun& run) {
    ZevoBoundedRunResult result;
    if (run.argv.empty()) {
        result.error_text = "empty process argument list";
        return result;
    }
    ZevoSpawnRequest request;
    request.argv = run.argv;
    request.capture_stderr = true;
    request.null_stdin = true;
    request.null_stdout = true;
    request.new_process_group = true;
    request.die_with_parent = true;
    const ZevoSpawnResult spawned = zevo_spawn(request);
    if (spawned.pid < 0) {
        result.error_text = spawned.pipe_failed ? "cannot create the decoder stderr pipe"
                                                : "posix_spawn failed with error " + std::to_string(spawned.error);
        return result;
    }
    const pid_t pid = spawned.pid;
    std::string collected;
    std::thread drainer;
    try {
        // From here until the join, collected belongs to the reader thread, which is why no lock
        // guards it.
        drainer = std::thread(drain, spawned.read_fd, run.stderr_keep, std::ref(collected));
    } catch (const std::system_error&) {
        ::kill(-pid, SIGKILL);
        zevo_wait_child(pid);
        ::close(spawned.read_fd);
        result.error_text = "cannot start the decoder stderr reader";
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(run.timeout_ms);
    int stopped_with = 0;
    int wait_error = 0;
    for (;;) {
        const int state = child_state(pid);
        if (state == 1) break;
        if (state < 0) {
            wait_error = errno;
            stopped_with = 125;
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
        const long long size = file_size(run.watched_path);
        if (size >= 0 && static_cast<unsigned long long>(size) > run.size_limit) {
            result.output_too_large = true;
            stopped_with = 127;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timed_out = true;
            stopped_with = 124;
            break;
        }
    }
    // The group goes in every case: the child when it was stopped, and
    // whatever it left running when it ended by itself.
    ::kill(-pid, SIGKILL);
    const int status = zevo_wait_child(pid);
    drainer.join();
    // Measured again because the file may have grown since the last poll. A hit here sets the
    // flag, but exit_code stays the child's own status.
    const long long size = file_size(run.watched_path);
    if (size >= 0 && static_cast<unsigned long long>(size) > run.size_limit) result.output_too_large = true;

    // The runner's code wins, since a child killed above would only report 137 (128 + SIGKILL).
    result.exit_code = stopped_with != 0 ? stopped_with : status;
    result.error_text = std::move(collected);
    if (wait_error != 0) result.error_text += " decoder wait failed with error " + std::to_string(wait_error);
    return result;
}
