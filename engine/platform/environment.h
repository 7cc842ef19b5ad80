// The process environment, read and changed under one process-wide lock.
//
// setenv and unsetenv may move or free the strings that getenv handed out
// and that a spawn is copying into a child, so every writer takes the lock
// exclusively and every reader off the script thread (spawns, getenv from a
// worker) holds it shared for as long as it looks at the environment.
#pragma once

#include <optional>
#include <shared_mutex>
#include <string>

// The variable's value, or nothing when it is unset. A name holding '=' or a
// zero byte names no variable.
std::optional<std::string> zevo_env_get(const std::string& name);

// Sets the variable; an empty value removes it. False when the change was
// refused: a name that is empty or holds '=' or a zero byte, or a value
// holding a zero byte (which would be cut short at it).
bool zevo_env_set(const std::string& name, const std::string& value);

// Held shared while a caller reads `environ` directly (every spawn does).
class ZevoEnvReadLock {
public:
    ZevoEnvReadLock();

private:
    std::shared_lock<std::shared_mutex> lock_;
};
