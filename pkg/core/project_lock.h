#pragma once
// One zevopkg command at a time changes a project (its manifest, lock file
// and store): the command holds an exclusive lock on the project folder
// itself for its whole change, so nothing is added to the project. A second
// command waits for it, for a bounded time.

#include "platform/file_lock.h"

namespace ZevoPkg {

// How long a command waits for a lock another command holds:
// ZEVO_PKG_LOCK_WAIT_MS when set (a test seam), else 60 s.
int lock_wait_ms();

class ProjectLock {
public:
    // Locks the current folder, then removes staging folders that a stopped
    // command left in the store. False, after the error line, when the wait
    // ran out ("another zevopkg command is changing this project") or the
    // folder cannot be locked.
    bool acquire();

private:
    ZevoFileLock lock_;
};

}  // namespace ZevoPkg
