/*
 * Opens files by path, or by a relative name below a folder, and accepts only regular files,
 * judging them by the descriptor and not by a second look at the name. Both ways of opening end in
 * adopt, which takes over the descriptor, checks its type and records size, time, owner and write
 * permissions from a single fstat. Seeking and reading then work on that descriptor until the next
 * open or the destructor closes it. Two free functions stand apart from the class: one stamps a
 * path for later comparison, the other loads a small file whole.
 */
#include "platform/regular_file_reader.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/owned_fd.h"

namespace {

std::int64_t mtime_ns(const struct stat& st) noexcept {
    // The widening comes before the multiplication, so it is done in 64 bits: 2 s and 5 ns give
    // 2000000005.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// O_NOFOLLOW guards only the last component; O_NONBLOCK lets the open of a FIFO with no writer
// return at once, so that its type can be checked.
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

using Fd = ZevoOwnedFd;

// The path the descriptor names now, as the kernel keeps it.
bool descriptor_path(int fd, std::string& out) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char buf[4096];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    // readlink adds no terminator and cuts a long target silently, so a result that fills the
    // buffer may be incomplete and is refused.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return false;
    out.assign(buf, static_cast<std::size_t>(n));
    return true;
}

bool path_within(const std::string& path, const std::string& folder) {
    if (folder == "/") return !path.empty() && path[0] == '/';
    // The slash test keeps siblings out: for folder "/srv/app", "/srv/apple/x" shares the prefix
    // but has 'l' at index 8. The folder itself does not count as within. Root is handled above
    // because it already ends in a slash.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The walk without openat2: every folder component O_DIRECTORY|O_NOFOLLOW,
// the last one the reader's own flags. "." and ".." are refused.
int walk_beneath(int dir, std::string_view relative) noexcept {
    // Works on a duplicate because at is replaced on the way down, while dir stays with the
    // caller.
    Fd at(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    if (at.get() < 0) return -1;
    while (true) {
        while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
        const std::size_t cut = relative.find('/');
        const std::string name(relative.substr(0, cut));
        // For "a//b/c" the first round takes "a" and, with the slashes stripped, leaves "b/c"; an
        // empty remainder marks the last component.
        relative.remove_prefix(cut == std::string_view::npos ? relative.size() : cut);
        while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
        if (name.empty() || name == "." || name == "..") {
            errno = ELOOP;
            return -1;
        }
        if (relative.empty()) return ::openat(at.get(), name.c_str(), kReadFlags);
        const int next = ::openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return -1;
        at.reset(next);
    }
}

int open_below(int dir, const std::string& relative) noexcept {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(kReadFlags);
    // The kernel reports an escape as EXDEV and a link as ELOOP, the two codes open_beneath turns
    // into symlink.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // Kernels (or filters) without openat2 get the same walk by hand.
    if (errno == ENOSYS || errno == EPERM || errno == E2BIG) return walk_beneath(dir, relative);
    return -1;
}

}  // namespace

ZevoRegularFileReader::~ZevoRegularFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

ZevoRegularOpen ZevoRegularFileReader::open(const std::string& path) noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, because the lstat calls below may overwrite errno. They only pick the
        // reason to report; no descriptor is opened from their answer.
        const int err = errno;
        struct stat st {};
        if (err == ELOOP || (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) return ZevoRegularOpen::symlink;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return ZevoRegularOpen::cannot_open;
        return ZevoRegularOpen::not_regular;
    }
    return adopt(fd);
}

ZevoRegularOpen ZevoRegularFileReader::open_beneath(const std::string& folder, const std::string& relative) noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // An embedded zero byte would end the C string early, so the name opened would be shorter than
    // the one checked.
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string::npos)
        return ZevoRegularOpen::not_regular;
    // "." and ".." are refused on either way down, even where they stay inside.
    for (std::size_t at = 0; at <= relative.size();) {
        // For "a/b" the names are "a" (cut 1) and "b" (cut 3); at then becomes 4, beyond the size
        // of 3, and the loop ends.
        std::size_t cut = relative.find('/', at);
        if (cut == std::string::npos) cut = relative.size();
        const std::string_view name(relative.data() + at, cut - at);
        if (name == "." || name == "..") return ZevoRegularOpen::symlink;
        at = cut + 1;
    }
    // No O_NOFOLLOW here: the folder itself may be reached through links, and real_folder then
    // holds its resolved path for the comparison below.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string real_folder;
    if (dir.get() < 0 || !descriptor_path(dir.get(), real_folder)) return ZevoRegularOpen::not_regular;
    Fd file(open_below(dir.get(), relative));
    if (file.get() < 0) {
        const int err = errno;
        if (err == ELOOP || err == EXDEV) return ZevoRegularOpen::symlink;
        return err == EACCES ? ZevoRegularOpen::cannot_open : ZevoRegularOpen::not_regular;
    }
    // What was opened, not what the path named a moment before.
    std::string real;
    if (!descriptor_path(file.get(), real) || !path_within(real, real_folder)) return ZevoRegularOpen::symlink;
    return adopt(file.release());
}

// Owns fd from the call on: it is closed on refusal and kept in fd_ on success. Both callers have
// already closed the earlier file and reset fd_.
ZevoRegularOpen ZevoRegularFileReader::adopt(int fd) noexcept {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ZevoRegularOpen::not_regular;
    }
    // Reads of a regular file never block; later reads go without the flag.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    modified_ns_ = mtime_ns(st);
    owned_by_me_ = st.st_uid == ::geteuid();
    writable_by_others_ = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return ZevoRegularOpen::ok;
}

bool ZevoRegularFileReader::seek(std::uint64_t offset) noexcept {
    // off_t is signed, so a larger offset would turn negative in the cast.
    if (fd_ < 0 || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

int zevo_file_stamp(const std::string& path, std::uint64_t& size, std::int64_t& modified_ns) noexcept {
    struct stat st {};
    // Neither output is touched on failure.
    if (::lstat(path.c_str(), &st) != 0) return errno;
    size = static_cast<std::uint64_t>(st.st_size);
    modified_ns = mtime_ns(st);
    return 0;
}

// An error after some bytes have arrived still returns -1, so the caller cannot tell how much of
// out was filled. A count below n means end of file.
long long ZevoRegularFileReader::read_full(void* out, std::size_t n) noexcept {
    if (fd_ < 0) return -1;
    char* p = static_cast<char*>(out);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd_, p + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(got);
}

bool zevo_read_small_file(const std::string& path, std::uintmax_t max_bytes, std::string& out) {
    if (path.find('\0') != std::string::npos) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    Fd held(fd);
    struct stat st {};
    // Refuses a file that is already too large before any reading; the check in the loop covers
    // what is actually read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > max_bytes) return false;
    out.clear();
    char buf[65536];
    while (true) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) return true;
        // The file may have grown since it was opened.
        if (out.size() + static_cast<std::size_t>(r) > max_bytes) return false;
        out.append(buf, static_cast<std::size_t>(r));
    }
}
