/*
 * Reads, streams, copies and writes whole files through POSIX descriptors. The three readers start
 * with open_regular and hand its descriptor to a Descriptor at once, so each return path closes
 * it. Streaming and copying then share read_pieces, while read_all fills a single string itself.
 * For writing, NewFileWriter creates a file that must be new, and write_all either replaces the
 * target through zevo_replace_file or writes in place to a FIFO or device.
 */
#include "core/whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/console_lines.h"
#include "core/host_text.h"
#include "platform/file_io.h"

namespace ZevoPkg {

namespace {

// The size of one read in read_pieces, 65536 bytes; it does not bound the size of a file.
constexpr std::size_t kPiece = std::size_t{64} << 10;

// Owns one descriptor and closes it at the end of the scope; a negative number means there is
// nothing to close. Copies are deleted because two owners would close the same number twice, and
// by then it could belong to another open file.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// `missing` covers each failed open or fstat, so a file without read permission also counts as
// missing.
enum class Opened { regular, missing, folder, other };

// Opens for reading without waiting on a FIFO's writer, then asks the open
// file (not the name, which may change meanwhile) what it is.
Opened open_regular(const std::filesystem::path& path, int& fd, struct stat& st) {
    // Once this open succeeds, `fd` stays open whatever kind is returned, so the caller must take
    // ownership before it looks at the kind.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Opened::missing;
    if (::fstat(fd, &st) != 0) return Opened::missing;
    if (S_ISDIR(st.st_mode)) return Opened::folder;
    if (!S_ISREG(st.st_mode)) return Opened::other;
    // Reads of a regular file never wait; the flag only mattered for opening.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return Opened::regular;
}

std::string shown(const std::filesystem::path& path) { return path_to_generic_utf8(path); }

// Reads to the end in pieces; false on a read error or past `limit` bytes.
bool read_pieces(int fd, std::size_t limit, const std::function<void(std::string_view)>& sink, bool& too_large) {
    std::vector<char> buffer(kPiece);
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            // A signal interrupted the read before it delivered data; this is no error, so the
            // read is repeated.
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        total += static_cast<std::size_t>(n);
        // The limit is tested before the sink runs, so the sink gets at most `limit` bytes and the
        // piece that crosses it is dropped whole.
        if (total > limit) {
            too_large = true;
            return false;
        }
        sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
}

// Writes in place to a FIFO or a device that already stands at the path.
// A FIFO without a reader refuses the open at once (ENXIO).
bool write_in_place(const std::filesystem::path& path, std::string_view text) {
    // Without O_CREAT, a path that vanished since the caller looked makes this fail instead of
    // leaving a plain file there.
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return false;
    const int flags = ::fcntl(fd.get(), F_GETFL);
    // Back to blocking mode, so that a slow reader makes the write wait instead of failing with
    // EAGAIN.
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return zevo_write_all(fd.get(), text.data(), text.size());
}

}  // namespace

std::string read_all(const std::filesystem::path& path, std::size_t limit) {
    int raw = -1;
    struct stat st {};
    const Opened kind = open_regular(path, raw, st);
    Descriptor fd(raw);
    if (kind == Opened::other) {
        err("refusing to read " + shown(path) + ": not a regular file");
        return "";
    }
    if (kind != Opened::regular) return "";
    // Straight into the text, sized by what the file says it holds (and
    // grown when it holds more), so a small file costs one small buffer.
    std::string bytes;
    std::size_t size = 0;
    // The extra byte leaves room for the read that finds the end: a 100-byte file gets 101 bytes,
    // the first read returns 100, the second returns 0, and the buffer never grows. A reported
    // size of 0, or one at or over the limit, starts at 4096.
    bytes.resize(st.st_size > 0 && static_cast<std::size_t>(st.st_size) < limit
                     ? static_cast<std::size_t>(st.st_size) + 1
                     : std::size_t{4096});
    for (;;) {
        if (size == bytes.size()) {
            if (size > limit) {
                err("refusing to read " + shown(path) + ": larger than " + std::to_string(limit) + " bytes");
                return "";
            }
            // Growth stops one byte past the limit. With a limit of 10000 the buffer goes 4096,
            // 8192, 10001: a file of exactly 10000 bytes leaves one byte free and passes, while a
            // full buffer proves the file too large.
            bytes.resize(std::min(size * 2, limit + 1));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + size, bytes.size() - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return "";
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    // Needed when the limit is below the 4096-byte start: the file can then end past the limit
    // without filling the buffer, and the check inside the loop is not reached.
    if (size > limit) {
        err("refusing to read " + shown(path) + ": larger than " + std::to_string(limit) + " bytes");
        return "";
    }
    bytes.resize(size);
    return bytes;
}

bool stream_regular_file(const std::filesystem::path& path, const std::function<void(std::string_view)>& sink) {
    int raw = -1;
    struct stat st {};
    const Opened kind = open_regular(path, raw, st);
    Descriptor fd(raw);
    if (kind == Opened::other) err("refusing to read " + shown(path) + ": not a regular file");
    if (kind != Opened::regular) return false;
    bool too_large = false;
    // No total can exceed the largest std::size_t, so streaming has no size limit and too_large
    // stays false.
    return read_pieces(fd.get(), static_cast<std::size_t>(-1), sink, too_large);
}

bool copy_regular_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
    int raw = -1;
    struct stat st {};
    const Opened kind = open_regular(from, raw, st);
    Descriptor in(raw);
    if (kind != Opened::regular) {
        error = shown(from) + (kind == Opened::missing ? ": cannot be read" : ": not a regular file");
        return false;
    }
    // O_TRUNC empties an existing target at once, so a copy that fails later leaves it incomplete.
    // The mode 0666 is reduced by the umask and has no effect on an existing file, which is why
    // the permission bits are set separately afterwards.
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666));
    if (out.get() < 0) {
        error = shown(to) + ": " + std::strerror(errno);
        return false;
    }
    // The copy keeps the file's permission bits, as a plain copy would.
    ::fchmod(out.get(), st.st_mode & 0777);
    bool too_large = false, written = true;
    // The sink cannot stop read_pieces, so after a failed write the remaining pieces are read but
    // skipped, and `written` stays false.
    const bool read = read_pieces(in.get(), kPackageFileLimit, [&](std::string_view piece) {
        if (written) written = zevo_write_all(out.get(), piece.data(), piece.size());
    }, too_large);
    if (!read || !written) {
        error = shown(too_large ? from : to) +
                (too_large ? ": larger than " + std::to_string(kPackageFileLimit) + " bytes"
                           : read ? std::string(": write failed") : std::string(": read failed"));
        return false;
    }
    return true;
}

// O_EXCL makes the open fail if anything stands at the path, even a dangling link. ok_ is computed
// from fd_, so fd_ must stay declared first in the class.
NewFileWriter::NewFileWriter(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666)),
      ok_(fd_ >= 0) {}

// Closes the file only if close() was not called, and the result is lost; a caller that needs the
// outcome must call close().
NewFileWriter::~NewFileWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool NewFileWriter::write(std::string_view piece) {
    if (ok_) ok_ = zevo_write_all(fd_, piece.data(), piece.size());
    return ok_;
}

bool NewFileWriter::close() {
    if (fd_ < 0) return false;
    const bool closed = ::close(fd_) == 0;  // a full disk may show only here
    // Keeps the destructor from closing the number again; a second close() returns false.
    fd_ = -1;
    return ok_ && closed;
}

bool write_new_file(const std::filesystem::path& path, std::string_view text) {
    NewFileWriter out(path);
    // The result can be ignored here because close() reports an earlier failed write too.
    out.write(text);
    return out.close();
}

bool write_all(const std::filesystem::path& path, std::string_view text) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    // stat follows links, so a link to a device is treated as the device. A path that does not
    // exist fails the stat and goes on to the replacement.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return write_in_place(path, text);
    return zevo_replace_file(path.string(), text) == ZevoWriteStatus::ok;
}

bool try_write_all(const std::filesystem::path& path, std::string_view text) {
    try {
        return write_all(path, text);
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

}  // namespace ZevoPkg
