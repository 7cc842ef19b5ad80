/*
 * Tries the kernel's rename first and falls back to copy and delete when it reports EXDEV.
 * copy_entry says through made whether it created the destination, and zevo_move_path cleans up
 * after a failed copy only then. The source is removed last, after the copy has succeeded.
 */
#include "platform/file_move.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

std::error_code errno_code(int e) { return std::error_code(e, std::generic_category()); }

// rename(2) without replacing. File systems that cannot do that atomically
// get a check first, which is the best they allow.
int rename_no_replace(const std::string& from, const std::string& to) noexcept {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int e = errno;
    // These mean that the flag or the call is unsupported; other errors, such as EEXIST or EXDEV,
    // are real answers for the caller.
    if (e != EINVAL && e != ENOSYS && e != ENOTSUP) return e;
    struct stat st {};
    // lstat does not follow links, so a dangling link at to still counts as existing.
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Copies from to to as one entry of its own kind, never replacing a
// directory and, without replace, nothing at all.
std::error_code copy_entry(const fs::path& from, const fs::path& to, bool replace, bool& made) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(from, ec);
    if (ec) return ec;
    made = false;
    if (fs::is_symlink(st)) {
        // copy_symlink fails on an existing name, so an old link has to go first; anything else at
        // to stays and makes the copy fail.
        if (replace && fs::is_symlink(fs::symlink_status(to, ec))) fs::remove(to, ec);
        fs::copy_symlink(from, to, ec);
        made = !ec;
        return ec;
    }
    if (fs::is_directory(st)) {
        // create_directory returns false without an error when the directory already exists, so
        // EEXIST is supplied here.
        if (!fs::create_directory(to, from, ec)) return ec ? ec : errno_code(EEXIST);
        made = true;
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        return ec;
    }
    const bool existed = fs::exists(fs::symlink_status(to, ec));
    fs::copy_file(from, to, replace ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
    made = !existed;
    return ec;
}

}  // namespace

std::error_code zevo_move_path(const std::string& from, const std::string& to, bool replace) {
    const int rc = replace ? (::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno) : rename_no_replace(from, to);
    if (rc != EXDEV) return rc == 0 ? std::error_code() : errno_code(rc);
    const fs::path src(from), dst(to);
    bool made = false;
    std::error_code ec = copy_entry(src, dst, replace, made);
    if (ec) {
        std::error_code ignored;
        if (made) fs::remove_all(dst, ignored);
        return ec;
    }
    // An error here comes after a complete copy, so parts of the source may remain beside it.
    fs::remove_all(src, ec);
    return ec;
}
