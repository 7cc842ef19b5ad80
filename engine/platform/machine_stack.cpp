/*
 * Reads and raises the soft RLIMIT_STACK, and finds the low end of the calling thread's stack. The
 * first successful raise keeps the earlier limits in g_startup and then sets g_raised, which the
 * restore function checks before it uses them.
 */
#include "platform/machine_stack.h"

#include <atomic>
#include <cstdint>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The soft limit the engine started with, kept for its children.
std::atomic<bool> g_raised{false};
rlimit g_startup{};

}  // namespace

// On Linux the main thread's id equals the process id.
bool zevo_on_main_thread() noexcept { return static_cast<long>(syscall(SYS_gettid)) == static_cast<long>(getpid()); }

std::size_t zevo_main_stack_limit() noexcept {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0) return 0;
    return limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<std::size_t>(limit.rlim_cur);
}

bool zevo_grow_main_stack(std::size_t bytes) {
    if (!zevo_on_main_thread()) return false;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0) return false;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= bytes) return false;
    rlim_t want = bytes;
    // With a hard limit of 64 MiB, a request for 256 MiB becomes 64 MiB; if the soft limit is
    // already there, the next test returns false.
    if (limit.rlim_max != RLIM_INFINITY && want > limit.rlim_max) want = limit.rlim_max;
    if (want <= limit.rlim_cur) return false;
    const rlimit startup = limit;
    limit.rlim_cur = want;
    if (setrlimit(RLIMIT_STACK, &limit) != 0) return false;
    // Later raises skip this, or they would record an already raised limit as the startup one. The
    // release store comes after the write, so a thread that sees true also sees the full
    // g_startup.
    if (!g_raised.load(std::memory_order_acquire)) {
        g_startup = startup;
        g_raised.store(true, std::memory_order_release);
    }
    return true;
}

bool zevo_stack_limit_raised() noexcept { return g_raised.load(std::memory_order_acquire); }

void zevo_restore_startup_stack_limit() noexcept {
    if (g_raised.load(std::memory_order_acquire)) setrlimit(RLIMIT_STACK, &g_startup);
}

std::uintptr_t zevo_machine_stack_low() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* low = nullptr;
    std::size_t size = 0;
    const int rc = pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    return rc == 0 ? reinterpret_cast<std::uintptr_t>(low) : 0;
}
