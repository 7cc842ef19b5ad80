/*
 * Guards getenv, setenv and unsetenv with one shared mutex, which ZevoEnvReadLock also holds for
 * direct readers of the environment.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <mutex>

namespace {

std::shared_mutex& env_mutex() {
    static std::shared_mutex mutex;
    return mutex;
}

bool usable_name(const std::string& name) {
    // The explicit length 2 keeps the zero byte in the searched set.
    return !name.empty() && name.find_first_of(std::string("=\0", 2)) == std::string::npos;
}

}  // namespace

ZevoEnvReadLock::ZevoEnvReadLock() : lock_(env_mutex()) {}

std::optional<std::string> zevo_env_get(const std::string& name) {
    if (!usable_name(name)) return std::nullopt;
    std::shared_lock<std::shared_mutex> lock(env_mutex());
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    // Copied before the lock is released, since a later writer may free the string.
    return std::string(value);
}

bool zevo_env_set(const std::string& name, const std::string& value) {
    if (!usable_name(name) || value.find('\0') != std::string::npos) return false;
    std::unique_lock<std::shared_mutex> lock(env_mutex());
    if (value.empty()) return ::unsetenv(name.c_str()) == 0;
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}
