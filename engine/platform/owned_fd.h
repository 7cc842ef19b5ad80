// A file descriptor closed when it goes out of scope.
#pragma once

#include <unistd.h>

class ZevoOwnedFd {
public:
    explicit ZevoOwnedFd(int fd) noexcept : fd_(fd) {}
    ~ZevoOwnedFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    ZevoOwnedFd(const ZevoOwnedFd&) = delete;
    ZevoOwnedFd& operator=(const ZevoOwnedFd&) = delete;
    int get() const noexcept { return fd_; }
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now; false when the close reports an error.
    bool close() noexcept {
        const int fd = release();
        return ::close(fd) == 0;
    }

private:
    int fd_;
};
