#include "platform/stderr_relay.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

struct RelayState {
    std::mutex mutex;  // held while the sink runs
    ZevoStderrSink sink;
    std::function<void()> finish;
    int read_end = -1;
    int saved = -1;  // the earlier standard error
    bool started = false;
    bool finished = false;
};

RelayState& relay_state() {
    static RelayState* s = new RelayState;  // outlives every exit handler
    return *s;
}

void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Passes on what the pipe holds now; the read end never blocks. With the
// mutex held.
void pump(RelayState& s) {
    static char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(s.read_end, buffer, sizeof buffer);
        if (n > 0) {
            s.sink(std::string_view(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

void worker() {
    RelayState& s = relay_state();
    for (;;) {
        pollfd p{s.read_end, POLLIN, 0};
        const int r = ::poll(&p, 1, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return;
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.finished) return;
        pump(s);
        // No writer left (descriptor 2 was closed): nothing more can come.
        if (!(p.revents & POLLIN)) return;
    }
}

// Both layers go into the pipe first; never with the mutex held, since a
// full pipe waits for the relay.
void flush_streams() {
    std::cerr.flush();
    std::fflush(stderr);
}

void finish_at_exit() { zevo_stderr_relay_finish(); }

}  // namespace

bool zevo_start_stderr_relay(ZevoStderrSink sink, std::function<void()> finish) {
    RelayState& s = relay_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.started) return false;
    flush_streams();
    const int saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved < 0) return false;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ::close(saved);
        return false;
    }
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    // Children inherit descriptor 2, so they write into the pipe as well.
    if (::dup2(ends[1], 2) < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        ::close(saved);
        return false;
    }
    ::close(ends[1]);
    s.sink = std::move(sink);
    s.finish = std::move(finish);
    s.read_end = ends[0];
    s.saved = saved;
    try {
        std::thread(worker).detach();
    } catch (...) {
        // Nobody would read the pipe: put the real standard error back.
        ::dup2(saved, 2);
        ::close(ends[0]);
        ::close(saved);
        s.read_end = s.saved = -1;
        return false;
    }
    s.started = true;
    std::atexit(finish_at_exit);
    return true;
}

void zevo_stderr_relay_drain(const std::function<void()>& then) {
    RelayState& s = relay_state();
    flush_streams();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.started && !s.finished) pump(s);
    if (then) then();
}

void zevo_stderr_relay_finish() {
    RelayState& s = relay_state();
    flush_streams();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.started || s.finished) return;
    pump(s);
    s.finished = true;
    if (s.finish) s.finish();
    // Whatever comes after (sanitizer reports, a late child) must neither
    // fill a pipe nobody reads nor be lost.
    ::dup2(s.saved, 2);
}

void zevo_stderr_relay_write(std::string_view bytes) {
    const RelayState& s = relay_state();
    write_all(s.saved >= 0 ? s.saved : 2, bytes);
}
