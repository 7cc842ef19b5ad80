#include "platform/atomic_file.h"

#include "platform/file_io.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <streambuf>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folder_of(const std::string& target) {
    const std::size_t slash = target.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return target.substr(0, slash);
}

// The text reads "<what> <path>: <strerror text>".
[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
    throw std::system_error(err, std::generic_category(), what + " " + path);
}

// Writes all n bytes, retrying short writes and interruptions. Returns 0 or
// the errno of the failure.
int write_all(int fd, const char* data, std::size_t n) noexcept {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (w == 0) return EIO;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

}  // namespace

// A put area over the descriptor. The first failure is kept and every later
// write reports failure too, so the stream cannot silently drop bytes.
class AtomicFileWriter::Buffer final : public std::streambuf {
public:
    explicit Buffer(int fd) : fd_(fd), storage_(1u << 16) {
        setp(storage_.data(), storage_.data() + storage_.size());
    }

    int error() const noexcept { return error_; }

    // Empties the put area into the file; false on failure.
    bool drain() noexcept {
        if (error_ != 0) return false;
        const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
        if (n > 0) error_ = write_all(fd_, pbase(), n);
        setp(storage_.data(), storage_.data() + storage_.size());
        return error_ == 0;
    }

protected:
    int_type overflow(int_type ch) override {
        if (!drain()) return traits_type::eof();
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
        return ch;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // An empty view may carry a null pointer, which memcpy must not see.
        if (n <= 0) return 0;
        const std::streamsize room = epptr() - pptr();
        // A whole buffer's worth into an empty buffer goes straight out,
        // saving the copy for callers that buffer themselves.
        if (n <= room && !(pptr() == pbase() && n >= epptr() - pbase())) {
            std::memcpy(pptr(), s, static_cast<std::size_t>(n));
            pbump(static_cast<int>(n));
            return n;
        }
        // Larger than the free space: flush and write straight through.
        if (!drain()) return 0;
        error_ = write_all(fd_, s, static_cast<std::size_t>(n));
        return error_ == 0 ? n : 0;
    }

    int sync() override { return drain() ? 0 : -1; }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        if (!drain()) return pos_type(off_type(-1));
        const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
        const off_t at = ::lseek(fd_, static_cast<off_t>(off), whence);
        if (at < 0) return pos_type(off_type(-1));
        return pos_type(static_cast<off_type>(at));
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    int fd_;
    int error_ = 0;
    std::vector<char> storage_;
};

AtomicFileWriter::AtomicFileWriter(const std::string& target, AtomicNewFileMode new_mode)
    : target_(target), new_mode_(new_mode) {
    std::string templ = folder_of(target) + "/zevo_XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    // mkstemp creates the file exclusively with mode 0600.
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) fail("Cannot create a temporary file for", target, errno);
    temp_path_.assign(name.data());
    buffer_ = std::make_unique<Buffer>(fd_);
    stream_ = std::make_unique<std::ostream>(buffer_.get());
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_) discard();
}

std::ostream& AtomicFileWriter::stream() { return *stream_; }

void AtomicFileWriter::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_path_.empty()) {
        ::unlink(temp_path_.c_str());
        temp_path_.clear();
    }
}

int AtomicFileWriter::flush_stream() noexcept {
    int err = 0;
    stream_->flush();
    if (!buffer_->drain()) err = buffer_->error();
    if (err == 0 && !stream_->good()) err = EIO;
    return err;
}

int AtomicFileWriter::finish_writing() noexcept {
    if (fd_ < 0) return EBADF;
    if (const int err = flush_stream()) return err;
    struct stat st {};
    const mode_t mode = ::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777)
                                                                                : (0666 & ~zevo_current_umask());
    (void)::fchmod(fd_, mode);
    return ::fsync(fd_) == 0 ? 0 : errno;
}

int AtomicFileWriter::close_temp() noexcept {
    if (fd_ < 0) return EBADF;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
}

int AtomicFileWriter::replace_target() noexcept {
    if (committed_ || fd_ >= 0 || temp_path_.empty()) return EBADF;
    if (::rename(temp_path_.c_str(), target_.c_str()) != 0) return errno;
    temp_path_.clear();
    committed_ = true;
    return 0;
}

void AtomicFileWriter::commit() {
    if (committed_ || fd_ < 0) throw std::logic_error("AtomicFileWriter::commit called twice");
    int err = flush_stream();
    if (err != 0) {
        discard();
        fail("Cannot write", target_, err);
    }
    // Replacing a file keeps who may read it (best effort); a new file looks
    // like a plain create unless it holds a secret.
    struct stat st {};
    if (new_mode_ == AtomicNewFileMode::owner_always) {
        // Created 0600; nothing to change.
    } else if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        (void)::fchmod(fd_, st.st_mode & 07777);
    } else if (new_mode_ == AtomicNewFileMode::plain_create) {
        (void)::fchmod(fd_, 0666 & ~zevo_current_umask());
    }
    if (::fsync(fd_) != 0) err = errno;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp_path_.c_str(), target_.c_str()) != 0) err = errno;
    if (err != 0) {
        discard();
        fail("Cannot write", target_, err);
    }
    temp_path_.clear();
    committed_ = true;
}

void zevo_write_file_atomic(const std::string& target, std::string_view bytes) {
    AtomicFileWriter writer(target);
    writer.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    writer.commit();
}
