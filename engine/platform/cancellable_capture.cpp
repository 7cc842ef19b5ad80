#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child_capture.h"
#include "platform/process_spawn.h"

namespace {

constexpr std::size_t kReadPiece = 4096;
constexpr std::size_t kCycleBytes = 262144;
constexpr int kCycleWaitMs = 10;
constexpr int kPipeBytes = 1 << 20;

class Run {
public:
    Run(const ZevoCancellableRun& spec, pid_t pid, int fd, bool grouped)
        : spec_(spec), pid_(pid), fd_(fd), grouped_(grouped) {
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        // A larger pipe lets a chatty child run between cycles; best effort.
        (void)::fcntl(fd_, F_SETPIPE_SZ, kPipeBytes);
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ~Run() {
        if (pidfd_ >= 0) ::close(pidfd_);
        ::close(fd_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    ZevoCancellableResult go() {
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        bool cancelled = false, timed_out = false, stopped_for_limit = false;
        for (;;) {
            if (!over_ && !eof_) read_pass();
            if (cancel_requested()) {
                stop();
                cancelled = true;
            }
            // Whole milliseconds compare exactly and cannot overflow.
            if (!timed_out && spec_.timeout_ms >= 0 &&
                std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count() >=
                    spec_.timeout_ms) {
                stop();
                timed_out = true;
            }
            if (over_ && !stopped_for_limit) {
                stop();
                stopped_for_limit = true;
            }
            if (!wait_cycle(!cancelled)) break;
        }
        // Whatever the leader left behind dies with it; the group id stays
        // reserved by the unreaped leader until then.
        if (grouped_) ::killpg(pid_, SIGKILL);
        drain();
        ZevoCancellableResult result;
        result.capture.status = zevo_wait_child(pid_);
        result.capture.output = std::move(output_);
        if (cancelled || cancel_requested()) {
            result.end = ZevoRunEnd::cancelled;
        } else if (timed_out) {
            result.end = ZevoRunEnd::timed_out;
        } else if (over_) {
            result.end = ZevoRunEnd::over_limit;
        } else {
            result.end = ZevoRunEnd::finished;
        }
        return result;
    }

private:
    bool cancel_requested() const noexcept {
        return spec_.cancel && spec_.cancel->load(std::memory_order_acquire);
    }

    void stop() noexcept {
        if (grouped_) {
            ::killpg(pid_, SIGKILL);
        } else {
            ::kill(pid_, SIGKILL);
        }
    }

    // Reads what is waiting, at most 256 KiB, never blocking. Returns the
    // number of bytes read.
    std::size_t read_pass() {
        std::size_t cycle = 0;
        char buffer[kReadPiece];
        while (!cancel_requested()) {
            const std::size_t want = std::min(kReadPiece, kCycleBytes - cycle);
            const ssize_t n = ::read(fd_, buffer, want);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) eof_ = true;
            if (n <= 0) break;
            const std::size_t got = static_cast<std::size_t>(n);
            const std::uint64_t room = spec_.max_output_bytes - std::min<std::uint64_t>(spec_.max_output_bytes, output_.size());
            if (room == 0) {
                over_ = true;
                break;
            }
            const std::size_t fit = static_cast<std::size_t>(std::min<std::uint64_t>(room, got));
            output_.append(buffer, fit);
            if (fit < got) {
                over_ = true;
                break;
            }
            cycle += got;
            if (cycle >= kCycleBytes) break;
        }
        return cycle;
    }

    // Reads what is left in the pipe without waiting for end of file: a
    // process outside the group may still hold the write end.
    void drain() {
        while (!over_ && !eof_ && !cancel_requested()) {
            if (read_pass() == 0) break;
        }
    }

    // Waits up to one cycle for output, the child's end or, with
    // watch_cancel, a cancel. False once the child has ended (it stays
    // unreaped). The wake descriptor stays readable once signalled, so it is
    // left out after the cancel has been acted on.
    bool wait_cycle(bool watch_cancel) {
        pollfd fds[3];
        nfds_t count = 0;
        if (pidfd_ >= 0) fds[count++] = {pidfd_, POLLIN, 0};
        if (watch_cancel && spec_.cancel_wake_fd >= 0) fds[count++] = {spec_.cancel_wake_fd, POLLIN, 0};
        if (!over_ && !eof_) fds[count++] = {fd_, POLLIN, 0};
        if (::poll(fds, count, kCycleWaitMs) < 0 && errno != EINTR) {
            // Nothing to wait on: fall back to a plain pause.
            ::usleep(kCycleWaitMs * 1000);
        }
        siginfo_t info{};
        for (;;) {
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
                return info.si_pid != pid_;
            }
            if (errno == EINTR) continue;
            // Cannot be waited for: stop it; the final wait reaps it.
            stop();
            return false;
        }
    }

    const ZevoCancellableRun& spec_;
    pid_t pid_;
    int fd_;
    int pidfd_ = -1;
    bool grouped_;
    bool over_ = false;
    bool eof_ = false;
    std::string output_;
};

}  // namespace

ZevoCancellableResult zevo_run_cancellable(const ZevoCancellableRun& spec) {
    ZevoCancellableResult result;
    if (spec.cancel && spec.cancel->load(std::memory_order_acquire)) {
        result.end = ZevoRunEnd::cancelled;
        return result;
    }
    ZevoSpawnRequest request;
    request.argv = spec.argv;
    request.extra_env = spec.extra_env;
    request.drop_env = spec.drop_env;
    request.capture_stdout = true;
    request.capture_stderr = true;
    request.new_process_group = true;
    ZevoSpawnResult child = zevo_spawn(request);
    bool grouped = true;
    if (child.group_failed) {
        if (spec.require_isolation) {
            result.end = ZevoRunEnd::isolation_failed;
            return result;
        }
        request.new_process_group = false;
        child = zevo_spawn(request);
        grouped = false;
    }
    if (child.pipe_failed) {
        result.end = ZevoRunEnd::pipe_failed;
        return result;
    }
    if (child.pid < 0) {
        result.end = ZevoRunEnd::start_failed;
        return result;
    }
    Run run(spec, child.pid, child.read_fd, grouped);
    return run.go();
}
