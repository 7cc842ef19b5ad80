#include "platform/regular_file_reader.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::int64_t mtime_ns(const struct stat& st) noexcept {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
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
        const int err = errno;
        struct stat st {};
        if (err == ELOOP || (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) return ZevoRegularOpen::symlink;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return ZevoRegularOpen::cannot_open;
        return ZevoRegularOpen::not_regular;
    }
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
    return ZevoRegularOpen::ok;
}

bool ZevoRegularFileReader::seek(std::uint64_t offset) noexcept {
    if (fd_ < 0 || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

int zevo_file_stamp(const std::string& path, std::uint64_t& size, std::int64_t& modified_ns) noexcept {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    size = static_cast<std::uint64_t>(st.st_size);
    modified_ns = mtime_ns(st);
    return 0;
}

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
