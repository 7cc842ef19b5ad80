/*
 * Holds two process-wide settings, the engine's program path behind a mutex and the isolated-child
 * mark as an atomic flag.
 */
#include "stdlib/async/runtime_settings.h"

#include <mutex>

#include "platform/process_info.h"

namespace ZevoStd {

namespace {

struct ExecutableSetting {
    std::mutex mutex;
    std::string path;
};

// The function-local static is created on first use, so other static initialisers may already call
// this.
ExecutableSetting& executable_setting() {
    static ExecutableSetting setting;
    return setting;
}

}  // namespace

void set_runtime_executable(const std::string& argv0) {
    std::string resolved = zevo_current_executable_path();
    ExecutableSetting& s = executable_setting();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.path = resolved.empty() ? argv0 : resolved;
}

std::string runtime_executable() {
    ExecutableSetting& s = executable_setting();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.path;
}

std::atomic<bool>& async_isolated_child_storage() {
    static std::atomic<bool> child{false};
    return child;
}

}  // namespace ZevoStd
