/*
 * Holds a file lock on the current folder for a command that changes the project, and clears stray
 * staging folders once the lock is held.
 */
#include "core/project_lock.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/store_staging.h"

namespace ZevoPkg {

namespace {

constexpr int kDefaultWaitMs = 60000;

}  // namespace

int lock_wait_ms() {
    const std::string text = getenv_utf8("ZEVO_PKG_LOCK_WAIT_MS");
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must parse as a non-negative int: "5000" gives 5000 and "0" is accepted,
    // while "5s", "-1", empty text or an overflowing number gives the default.
    return ec == std::errc() && end == text.data() + text.size() && value >= 0 ? value : kDefaultWaitMs;
}

bool ProjectLock::acquire() {
    const int error = lock_.lock_folder(".", lock_wait_ms());
    if (error == ETIMEDOUT) {
        err("another zevopkg command is changing this project");
        return false;
    }
    if (error != 0) {
        err(std::string("cannot lock this project: ") + std::strerror(error));
        return false;
    }
    // Must come after the lock: without it, this could delete a staging folder another command is
    // still filling.
    remove_stray_staging(kPackages);
    return true;
}

}  // namespace ZevoPkg
