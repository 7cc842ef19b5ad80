/*
 * Thin wrappers over system calls that turn failure into a returned errno, so callers need not
 * read the global themselves. The file class runs in the order create, write_all, sync, close, and
 * its single descriptor decides what is allowed: writing or syncing without one gives EBADF.
 */
#include "platform/rendezvous_files.h"

#include "platform/file_io.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int zevo_claim_directory(const std::string& path) noexcept {
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

int zevo_entry_kind(const std::string& path, bool follow, ZevoEntryKind& kind, unsigned long long* size) noexcept {
    struct stat st {};
    const int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) {
        // A dangling link counts as missing when follow is set, but as a symlink otherwise. On
        // every failure size is left as it was.
        const int err = errno;
        kind = ZevoEntryKind::missing;
        return err == ENOENT ? 0 : err;
    }
    if (S_ISREG(st.st_mode)) {
        kind = ZevoEntryKind::regular;
    } else if (S_ISDIR(st.st_mode)) {
        kind = ZevoEntryKind::directory;
    } else if (S_ISLNK(st.st_mode)) {
        kind = ZevoEntryKind::symlink;
    } else {
        kind = ZevoEntryKind::other;
    }
    if (size != nullptr) *size = static_cast<unsigned long long>(st.st_size);
    return 0;
}

int zevo_rename_entry(const std::string& from, const std::string& to) noexcept {
    // An existing file at to is replaced in one step, so other processes see either the old or the
    // new one.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The result of this close is lost; a caller that cares calls close() first, after which this does
// nothing.
ZevoSharedNewFile::~ZevoSharedNewFile() { (void)close(); }

int ZevoSharedNewFile::create(const std::string& path) noexcept {
    // Refuses a second create, which would otherwise overwrite fd_ and leak the open descriptor.
    if (fd_ >= 0) return EBADF;
    // 0666 here: the kernel applies the umask, as for any plain create.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd_ >= 0 ? 0 : errno;
}

int ZevoSharedNewFile::write_all(const void* data, std::size_t n) noexcept {
    if (fd_ < 0) return EBADF;
    // Cleared so that a failure that sets no errno is reported as EIO and not as a stale code.
    errno = 0;
    if (zevo_write_all(fd_, static_cast<const char*>(data), n)) return 0;
    return errno != 0 ? errno : EIO;
}

int ZevoSharedNewFile::sync() noexcept {
    if (fd_ < 0) return EBADF;
    return ::fsync(fd_) == 0 ? 0 : errno;
}

int ZevoSharedNewFile::close() noexcept {
    if (fd_ < 0) return 0;
    const int fd = fd_;
    // Forgotten before closing, so no later call can close a number the system has since given to
    // another file.
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
}
