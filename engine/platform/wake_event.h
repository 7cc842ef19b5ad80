// A descriptor that turns readable once signalled (an eventfd), so a thread
// asleep in poll wakes the moment another thread has news for it, instead of
// at its next timed look.
#pragma once

class ZevoWakeEvent {
public:
    ZevoWakeEvent() noexcept;
    ~ZevoWakeEvent();
    ZevoWakeEvent(const ZevoWakeEvent&) = delete;
    ZevoWakeEvent& operator=(const ZevoWakeEvent&) = delete;

    // The descriptor to poll for POLLIN, or -1 when none could be made (the
    // waiter then only has its timed looks).
    int fd() const noexcept { return fd_; }
    // Makes fd readable, and it stays so. Never blocks; safe from any thread.
    void signal() noexcept;

private:
    int fd_;
};
