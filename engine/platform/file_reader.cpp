/*
 * Wraps one read-only descriptor. open swaps in the new file after its checks have passed, so a
 * failed open leaves the earlier file and size in place. read_into advances the file position,
 * while read_at uses pread and leaves it alone.
 */
#include "platform/file_reader.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ZevoFileReader::~ZevoFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool ZevoFileReader::open(const std::string& path) noexcept {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Opening a directory read-only succeeds, so it has to be turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    size_ = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : -1;
    return true;
}

long ZevoFileReader::read_into(std::string& out, std::size_t max) {
    if (fd_ < 0) return -1;
    const std::size_t old = out.size();
    out.resize(old + max);
    for (;;) {
        const ssize_t got = ::read(fd_, out.data() + old, max);
        if (got < 0 && errno == EINTR) continue;
        // Trims the space that did not fill: with 10 bytes in out, max 100 and 30 read, the size
        // goes 110, then 40. On an error it returns to 10.
        out.resize(old + (got > 0 ? static_cast<std::size_t>(got) : 0));
        return static_cast<long>(got);
    }
}

long long ZevoFileReader::read_at(std::uint64_t offset, void* out, std::size_t n) noexcept {
    if (fd_ < 0) return -1;
    auto* p = static_cast<char*>(out);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}
