/*
 * Wraps an eventfd counter that signal() raises and nothing here reads back, so it stays readable.
 */
#include "platform/wake_event.h"

#include <cerrno>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

// A failed eventfd leaves -1, which signal() and the destructor skip.
ZevoWakeEvent::ZevoWakeEvent() noexcept : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ZevoWakeEvent::~ZevoWakeEvent() {
    if (fd_ >= 0) ::close(fd_);
}

void ZevoWakeEvent::signal() noexcept {
    if (fd_ < 0) return;
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) is readable already.
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}
