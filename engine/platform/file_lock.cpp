/*
 * Both lock calls first drop whatever lock the object holds, then open a descriptor and pass it to
 * wait_for, which either stores it in fd_ or closes it. fd_ is therefore non-negative just while
 * the lock is held, and calling release again does nothing.
 */
#include "platform/file_lock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int ZevoFileLock::lock_file(const std::string& path, int timeout_ms) noexcept {
    release();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
    if (fd < 0) return errno;
    return wait_for(fd, timeout_ms);
}

int ZevoFileLock::lock_folder(const std::string& path, int timeout_ms) noexcept {
    release();
    // flock needs just an open descriptor, not write access, so a read-only one can carry an
    // exclusive lock.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    return wait_for(fd, timeout_ms);
}

// Polls instead of blocking in flock, so the wait has an end; the pause
// grows from 1 ms to 50 ms, short enough that a quick holder costs little.
int ZevoFileLock::wait_for(int fd, int timeout_ms) noexcept {
    // A negative timeout counts as 0, which still allows one attempt before ETIMEDOUT.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    int pause_ms = 1;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return 0;
        }
        // Saved at once, because close below may overwrite errno.
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            ::close(fd);
            return error;
        }
        if (error == EINTR) continue;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return ETIMEDOUT;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        pause_ms = pause_ms < 50 ? pause_ms * 2 : 50;
    }
}

void ZevoFileLock::release() noexcept {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}
