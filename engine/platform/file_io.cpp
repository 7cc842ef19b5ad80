#include "platform/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/owned_fd.h"

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

using Fd = ZevoOwnedFd;

// Opens path for reading; -1 for anything that is not readable data (a
// directory opens fine under POSIX but is refused here).
int open_for_reading(const std::string& path, struct stat& st) noexcept {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Bytes read into data, 0 at the end, -1 on an error.
ssize_t read_some(int fd, char* data, std::size_t n) noexcept {
    for (;;) {
        const ssize_t got = ::read(fd, data, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

}  // namespace

mode_t zevo_current_umask() noexcept {
    static const mode_t mask = [] {
        mode_t m = 022;
        if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, f)) {
                if (std::strncmp(line, "Umask:", 6) == 0) {
                    m = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
                    break;
                }
            }
            std::fclose(f);
        }
        return m;
    }();
    return mask;
}

namespace {

// The file a chain of symbolic links ends at (the path itself when it is no
// link), even when that file does not exist yet: renaming over a link would
// replace the link instead of writing to the file behind it. Gives up after
// as many hops as the OS itself follows.
std::string final_link_target(const std::string& path) {
    std::string target = path;
    std::vector<char> buf(4096);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        const ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return target;
        std::string next(buf.data(), static_cast<std::size_t>(n));
        if (next[0] != '/') {
            const std::size_t slash = target.find_last_of('/');
            if (slash != std::string::npos) next.insert(0, target, 0, slash + 1);
        }
        target = std::move(next);
    }
    return target;
}

// A device or FIFO: written where it is, truncating what can be truncated.
ZevoWriteStatus write_in_place(const std::string& path, std::string_view bytes) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0) return ZevoWriteStatus::cannot_open;
    const bool wrote = zevo_write_all(fd.get(), bytes.data(), bytes.size());
    const bool closed = fd.close();
    return wrote && closed ? ZevoWriteStatus::ok : ZevoWriteStatus::failed_writing;
}

}  // namespace

bool zevo_read_file(const std::string& path, std::string& out) {
    struct stat st {};
    Fd fd(open_for_reading(path, st));
    if (fd.get() < 0) return false;
    // One spare byte lets a regular file end in a single read plus the
    // zero-length read that confirms the end; files whose size says nothing
    // (pipes, /proc) grow geometrically from one chunk.
    out.resize(S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : kChunk);
    std::size_t len = 0;
    for (;;) {
        if (len == out.size()) out.resize(out.size() < kChunk ? kChunk : out.size() * 2);
        const ssize_t got = read_some(fd.get(), out.data() + len, out.size() - len);
        if (got < 0) {
            out.clear();
            return false;
        }
        if (got == 0) break;
        len += static_cast<std::size_t>(got);
    }
    out.resize(len);
    return true;
}

bool zevo_read_file_chunks(const std::string& path, ZevoChunkSink sink, void* context) {
    struct stat st {};
    Fd fd(open_for_reading(path, st));
    if (fd.get() < 0) return false;
    std::unique_ptr<char[]> buf(new char[kChunk]);
    for (;;) {
        const ssize_t got = read_some(fd.get(), buf.get(), kChunk);
        if (got < 0) return false;
        if (got == 0) return true;
        sink(context, buf.get(), static_cast<std::size_t>(got));
    }
}

ZevoWriteStatus zevo_replace_file(const std::string& path, std::string_view bytes) {
    if (path.empty()) return ZevoWriteStatus::cannot_open;
    // Pipes, sockets and devices are written where the path leads; links
    // such as /dev/stdout or /proc/self/fd/N may name no real path at all
    // ("pipe:[N]"), so they are not followed by hand.
    struct stat direct {};
    if (::stat(path.c_str(), &direct) == 0 && !S_ISREG(direct.st_mode) && !S_ISDIR(direct.st_mode))
        return write_in_place(path, bytes);
    const std::string target = final_link_target(path);
    struct stat st {};
    const bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed) {
        if (S_ISDIR(st.st_mode)) return ZevoWriteStatus::cannot_open;
        // A rename needs only the folder's permission; keep refusing files
        // the caller could not have opened for writing.
        if (::access(target.c_str(), W_OK) != 0) return ZevoWriteStatus::cannot_open;
        if (!S_ISREG(st.st_mode)) return write_in_place(target, bytes);
    }
    std::unique_ptr<AtomicFileWriter> writer;
    try {
        writer = std::make_unique<AtomicFileWriter>(target);
    } catch (const std::runtime_error&) {
        return ZevoWriteStatus::cannot_open;
    }
    writer->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    try {
        writer->commit();
    } catch (const std::runtime_error&) {
        return ZevoWriteStatus::failed_writing;
    }
    if (!existed) (void)::chmod(target.c_str(), 0666 & ~zevo_current_umask());
    return ZevoWriteStatus::ok;
}

ZevoWriteStatus zevo_append_file(const std::string& path, std::string_view bytes) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0) return ZevoWriteStatus::cannot_open;
    const bool wrote = zevo_write_all(fd.get(), bytes.data(), bytes.size());
    const bool closed = fd.close();
    return wrote && closed ? ZevoWriteStatus::ok : ZevoWriteStatus::failed_writing;
}

bool zevo_write_all(int fd, const char* data, std::size_t n) noexcept {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}
