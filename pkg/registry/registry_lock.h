#pragma once
// One zevopkg command at a time changes a local registry folder. Every
// command that reads, changes and rewrites something in it (a version
// folder, the index, yanks, advisories, abuse reports) holds an exclusive
// lock on the registry folder itself for its whole change; a second command
// waits for it, as long as a project lock waits, and then fails instead of
// writing over what the first one wrote.

#include <filesystem>
#include <string>

#include "platform/file_lock.h"

namespace ZevoPkg {

class RegistryLock {
public:
    RegistryLock() = default;
    ~RegistryLock();
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

    // Creates the registry folder `root` when missing and locks it. A lock
    // this process already holds on the same folder is shared (a reader
    // that rebuilds a missing index inside a change), not waited for.
    // False with `error` set to the line to print otherwise.
    bool acquire(const std::filesystem::path& root, std::string& error);
    // After a failed acquire: true when another command held the lock.
    bool busy() const { return busy_; }

private:
    ZevoFileLock lock_;
    bool nested_ = false, busy_ = false;
};

}  // namespace ZevoPkg
