/*
 * Guards a registry folder with a file lock that holders within one process share. Acquiring
 * resolves the folder, then either joins the lock recorded in the two globals or takes a new one.
 * Destruction lowers the holder count and forgets the folder at zero.
 */
#include "registry/registry_lock.h"

#include <cerrno>
#include <system_error>

#include "core/project_lock.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// The folder this process holds locked, and by how many holders; zevopkg
// runs on one thread.
fs::path g_held_root;
int g_holders = 0;

}  // namespace

RegistryLock::~RegistryLock() {
    // An object that acquired nothing was never counted, so it must leave the count alone.
    if (!nested_ && !lock_.held()) return;
    if (--g_holders == 0) g_held_root.clear();
    lock_.release();
}

bool RegistryLock::acquire(const fs::path& root, std::string& error) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) {
        error = "registry create failed: " + ec.message();
        return false;
    }
    // canonical needs an existing folder, hence the creation first; two spellings of one folder
    // then compare equal.
    const fs::path resolved = fs::canonical(root, ec);
    if (ec) {
        error = "registry create failed: " + ec.message();
        return false;
    }
    if (g_holders > 0 && resolved == g_held_root) {
        nested_ = true;
        ++g_holders;
        return true;
    }
    const int locked = lock_.lock_folder(resolved.string(), lock_wait_ms());
    if (locked == ETIMEDOUT) {
        busy_ = true;
        error = "another zevopkg command is changing this registry";
        return false;
    }
    if (locked != 0) {
        error = "cannot lock the registry folder: " + std::error_code(locked, std::generic_category()).message();
        return false;
    }
    if (g_holders == 0) g_held_root = resolved;
    ++g_holders;
    return true;
}

}  // namespace ZevoPkg
