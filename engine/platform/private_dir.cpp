/*
 * Wraps mkdir and access; access judges by the real user and group ids, not the effective ones.
 */
#include "platform/private_dir.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

int zevo_make_private_dir(const std::string& path) noexcept {
    return ::mkdir(path.c_str(), 0700) == 0 ? 0 : errno;
}

bool zevo_is_executable(const std::string& path) noexcept { return ::access(path.c_str(), X_OK) == 0; }
