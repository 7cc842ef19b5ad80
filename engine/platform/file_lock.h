// Exclusive advisory locks (flock) for writers that read, change and replace
// something another process may change at the same time. The lock belongs to
// the open descriptor: it ends when the holder releases it or dies, so a
// killed writer never leaves a lock behind.
#pragma once

#include <string>

class ZevoFileLock {
public:
    ZevoFileLock() = default;
    ~ZevoFileLock() { release(); }
    ZevoFileLock(const ZevoFileLock&) = delete;
    ZevoFileLock& operator=(const ZevoFileLock&) = delete;

    // Locks the lock file at `path`, creating it when missing (0666 less
    // the umask). The file is left in place afterwards: removing it would
    // let two writers lock two different files under one name.
    // 0 once held; ETIMEDOUT when another holder kept it for `timeout_ms`;
    // otherwise the errno of the open.
    int lock_file(const std::string& path, int timeout_ms) noexcept;

    // Locks an existing folder itself, so nothing is created in it.
    int lock_folder(const std::string& path, int timeout_ms) noexcept;

    bool held() const noexcept { return fd_ >= 0; }
    void release() noexcept;

private:
    int wait_for(int fd, int timeout_ms) noexcept;

    int fd_ = -1;
};
