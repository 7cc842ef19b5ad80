#include "platform/stdout_filter.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

constexpr std::string_view kPrefix = "[0x";
constexpr std::string_view kAnomaly = "] ANOMALY: use of REX.w is meaningless (default operand size is 64)";

// Writes all of data to fd; a failed or empty write drops the rest.
void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const std::size_t chunk = data.size() < 32767 ? data.size() : 32767;
        const ssize_t n = ::write(fd, data.data(), chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

struct FilterState {
    int saved = -1;  // the earlier standard output
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
};

FilterState& filter_state() {
    static FilterState* s = new FilterState;  // outlives every exit handler
    return *s;
}

void worker(int read_end, int saved) {
    StdoutAnomalyFilter filter([saved](std::string_view piece) { write_all(saved, piece); });
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(read_end, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filter.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    filter.finish();
    ::close(read_end);
    FilterState& s = filter_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.done = true;
    s.done_cv.notify_all();
}

// Normal exit: both output layers go into the pipe, descriptor 1 returns
// to the real output (which closes the pipe's last write end), and the
// worker gets a bounded while to pass on what is left.
void drain_at_exit() {
    std::cout.flush();
    std::fflush(stdout);
    FilterState& s = filter_state();
    while (::dup2(s.saved, 1) < 0 && errno == EINTR) {
    }
    std::unique_lock<std::mutex> lock(s.mutex);
    s.done_cv.wait_for(lock, std::chrono::seconds(2), [&] { return s.done; });
}

void start_once() {
    std::cout.flush();
    std::fflush(stdout);
    const int saved = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (saved < 0) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ::close(saved);
        return;
    }
    ::fcntl(ends[1], F_SETPIPE_SZ, 16384);
    if (::dup2(ends[1], 1) < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        ::close(saved);
        return;
    }
    ::close(ends[1]);
    // A reader that went away must not kill the process through a write.
    ::signal(SIGPIPE, SIG_IGN);
    FilterState& s = filter_state();
    s.saved = saved;
    try {
        std::thread(worker, ends[0], saved).detach();
    } catch (...) {
        // Nobody would read the pipe: put the real output back first.
        ::dup2(saved, 1);
        ::close(ends[0]);
        ::close(saved);
        s.saved = -1;
        return;
    }
    std::atexit(drain_at_exit);
}

}  // namespace

void zevo_start_stdout_anomaly_filter() {
    static std::once_flag once;
    std::call_once(once, start_once);
}

bool zevo_stdout_is_possible_rex_anomaly_prefix(std::string_view text) {
    if (text.size() < kPrefix.size()) return kPrefix.substr(0, text.size()) == text;
    return text.substr(0, kPrefix.size()) == kPrefix;
}

bool zevo_stdout_is_anomaly_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line.substr(0, kPrefix.size()) == kPrefix && line.find(kAnomaly) != std::string_view::npos;
}

void StdoutAnomalyFilter::feed(std::string_view bytes) {
    // The rest of a line whose start was already passed on cannot make it
    // an anomaly line: it goes straight through.
    if (mid_line_) {
        const std::size_t lf = bytes.find('\n');
        if (lf == std::string_view::npos) {
            out_(bytes);
            return;
        }
        out_(bytes.substr(0, lf + 1));
        bytes.remove_prefix(lf + 1);
        mid_line_ = false;
    }
    pending_.append(bytes);
    std::size_t start = 0;
    for (std::size_t lf = pending_.find('\n'); lf != std::string::npos; lf = pending_.find('\n', start)) {
        const std::string_view line(pending_.data() + start, lf + 1 - start);
        if (!zevo_stdout_is_anomaly_line(line)) out_(line);
        start = lf + 1;
    }
    pending_.erase(0, start);
    if (!pending_.empty() && !zevo_stdout_is_possible_rex_anomaly_prefix(pending_)) {
        out_(pending_);
        pending_.clear();
        mid_line_ = true;
    }
}

void StdoutAnomalyFilter::finish() {
    if (!pending_.empty() && !zevo_stdout_is_anomaly_line(pending_)) out_(pending_);
    pending_.clear();
    mid_line_ = false;
}
