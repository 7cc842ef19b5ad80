/*
 * Replaces and removes folders by rename, so that slow work happens under a staging name and not
 * under the real one. A StagedFolder makes an empty folder beside its target, the caller fills
 * path(), and commit() syncs it and renames it into place. A non-empty path_ means the object
 * still owns a staging folder, which the destructor deletes. remove_folder_whole uses the same
 * kind of folder as a place to move the old content to. What a stopped command leaves behind is
 * found by its name prefix in remove_stray_staging.
 */
#include "core/store_staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "core/kill_points.h"
#include "platform/file_io.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// A bare name such as "pkg" has no parent path; "." keeps the staging folder beside it, on the
// same file system, which rename needs.
fs::path parent_of(const fs::path& p) { return p.has_parent_path() ? p.parent_path() : fs::path("."); }

// A fresh 0700 folder "<parent>/.zevo_stage_XXXXXX"; empty on failure.
fs::path make_staging_dir(const fs::path& parent, std::string& error) {
    std::string pattern = (parent / (std::string(kStagingPrefix) + "XXXXXX")).string();
    // mkdtemp replaces the XXXXXX inside pattern itself, so pattern holds the real name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = parent.generic_string() + ": " + std::strerror(errno);
        return {};
    }
    return pattern;
}

// fsync of one file or folder, opened without following a link.
int sync_one(const fs::path& p, bool folder) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return errno;
    // The errno is saved before close, which could overwrite it.
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// Every regular file and folder below `root`, then `root` itself, so the
// content is on disk before any rename makes it visible. One syncfs of the
// file system does it in one pass; a sync per file, which costs a disk
// flush each, is the fallback where syncfs fails.
bool sync_tree(const fs::path& root, std::string& error) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY);
    if (fd >= 0) {
        const bool synced = ::syncfs(fd) == 0;
        ::close(fd);
        if (synced) return true;
    }
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_type type = it->symlink_status(ec).type();
        // Leaves the loop before increment can reset ec, so the check below still sees the error.
        if (ec) break;
        // Links and special files are passed over: sync_one refuses links, and opening a pipe
        // could block.
        if (type != fs::file_type::regular && type != fs::file_type::directory) continue;
        if (const int e = sync_one(it->path(), type == fs::file_type::directory)) {
            error = it->path().generic_string() + ": " + std::strerror(e);
            return false;
        }
    }
    if (ec) {
        error = root.generic_string() + ": " + ec.message();
        return false;
    }
    if (const int e = sync_one(root, true)) {
        error = root.generic_string() + ": " + std::strerror(e);
        return false;
    }
    return true;
}

}  // namespace

// Looks at the last path component only, so a file inside a staging folder does not match.
bool is_staging_name(const fs::path& name) { return name.filename().string().starts_with(kStagingPrefix); }

StagedFolder::StagedFolder(fs::path target) : target_(std::move(target)) {
    path_ = make_staging_dir(parent_of(target_), error_);
}

StagedFolder::~StagedFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

bool StagedFolder::commit(std::string& error) {
    // Also false after a successful commit, which clears path_, so an object can be committed only
    // once.
    if (!ready()) {
        error = error_;
        return false;
    }
    // Must come before the rename: otherwise a crash could leave the new name pointing at content
    // that never reached the disk.
    if (!sync_tree(path_, error)) return false;
    ::chmod(path_.c_str(), 0777 & ~zevo_current_umask());
    kill_point("stage-filled");
    const fs::path parent = parent_of(target_);
    // Swaps the two names in one step, so the target name exists throughout. Both must exist,
    // hence the ENOENT case below for a first install.
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
        // The old content now sits under the staging name.
        sync_one(parent, true);
        kill_point("stage-swapped");
        std::error_code ec;
        // A failure here is ignored because the new content is already in place; what remains
        // still has a staging name for a later sweep.
        fs::remove_all(path_, ec);
        path_.clear();
        return true;
    }
    // Saved at once, as later calls overwrite errno.
    const int exchange_error = errno;
    if (exchange_error == ENOENT) {
        if (::rename(path_.c_str(), target_.c_str()) != 0) {
            error = target_.generic_string() + ": " + std::strerror(errno);
            return false;
        }
        sync_one(parent, true);
        path_.clear();
        return true;
    }
    // These three codes mean the kernel or file system lacks the exchange; any other error is
    // final and leaves the target alone.
    if (exchange_error != EINVAL && exchange_error != ENOSYS && exchange_error != EOPNOTSUPP) {
        error = target_.generic_string() + ": " + std::strerror(exchange_error);
        return false;
    }
    // A file system without the exchange: the old folder moves aside (onto
    // an empty folder of its own), the new one into its place.
    const fs::path aside = make_staging_dir(parent, error);
    if (aside.empty()) return false;
    std::error_code ec;
    // Renaming a folder onto another works only if that one is empty, which a fresh staging folder
    // is.
    if (::rename(target_.c_str(), aside.c_str()) != 0) {
        error = target_.generic_string() + ": " + std::strerror(errno);
        fs::remove(aside, ec);
        return false;
    }
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
        // The message is built before the old folder is moved back, since that rename may change
        // errno.
        error = target_.generic_string() + ": " + std::strerror(errno);
        ::rename(aside.c_str(), target_.c_str());
        return false;
    }
    sync_one(parent, true);
    // Clearing path_ stops the destructor from looking for a folder that now has the target's
    // name.
    path_.clear();
    kill_point("stage-swapped");
    fs::remove_all(aside, ec);
    return true;
}

bool remove_folder_whole(const fs::path& folder, std::uintmax_t& removed, std::string& error) {
    removed = 0;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(folder, ec);
    // Tested before ec, because a missing path can set ec as well and counts as success here.
    if (st.type() == fs::file_type::not_found) return true;
    if (ec) {
        error = ec.message();
        return false;
    }
    // A plain file or a link is removed directly; for a link that is the link itself, not what it
    // points to.
    if (st.type() != fs::file_type::directory) {
        removed = fs::remove(folder, ec) ? 1 : 0;
        if (ec) error = ec.message();
        return !ec;
    }
    const fs::path parent = parent_of(folder);
    const fs::path aside = make_staging_dir(parent, error);
    if (aside.empty()) return false;
    if (::rename(folder.c_str(), aside.c_str()) != 0) {
        error = std::strerror(errno);
        fs::remove(aside, ec);
        return false;
    }
    sync_one(parent, true);
    kill_point("remove-aside");
    // The count includes the folder itself, so a folder with two files gives 3.
    removed = fs::remove_all(aside, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

void remove_stray_staging(const fs::path& parent) {
    std::error_code ec;
    std::vector<fs::path> strays;
    // Names are collected first and deleted afterwards, so the folder does not change while it is
    // being listed. A missing parent simply yields no names.
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec))
        if (is_staging_name(it->path())) strays.push_back(it->path());
    for (const fs::path& stray : strays) fs::remove_all(stray, ec);
}

}  // namespace ZevoPkg
