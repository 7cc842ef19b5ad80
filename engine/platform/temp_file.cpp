/*
 * Creates temporary files under random names, retrying on a name clash, and ties each file's
 * descriptor and path to one object. The constructor either leaves both set or throws. Destruction
 * closes first, then unlinks the path unless keep() was called.
 */
#include "platform/temp_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "platform/environment.h"
#include "platform/file_io.h"
#include "platform/os_random.h"

namespace {

constexpr int kAttempts = 100;

std::string random_part() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[12];
    if (!zevo_os_random_bytes(bytes, sizeof bytes).empty()) throw std::runtime_error("cannot name a temporary file");
    std::string out;
    for (unsigned char b : bytes) out += kChars[b % 36];
    return out;
}

}  // namespace

std::string zevo_temp_folder() {
    std::optional<std::string> dir = zevo_env_get("TMPDIR");
    // An empty TMPDIR counts as unset. "/var/tmp//" comes back as "/var/tmp", while a lone "/"
    // stays.
    if (!dir || dir->empty()) return "/tmp";
    while (dir->size() > 1 && dir->back() == '/') dir->pop_back();
    return *dir;
}

ZevoTempFile::ZevoTempFile(const std::string& prefix, const std::string& suffix) {
    const std::string folder = zevo_temp_folder();
    int err = EEXIST;
    // Only a name clash is retried; another error, or 100 clashes, ends in the throw.
    for (int attempt = 0; attempt < kAttempts && err == EEXIST; ++attempt) {
        std::string candidate = folder + "/zevo_" + prefix + random_part() + suffix;
        fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            path_ = std::move(candidate);
            return;
        }
        err = errno;
    }
    throw std::runtime_error("cannot create a temporary file in " + folder + ": " + std::strerror(err));
}

ZevoTempFile::~ZevoTempFile() {
    close();
    if (!path_.empty() && !keep_) ::unlink(path_.c_str());
}

bool ZevoTempFile::write_all(const std::string& bytes) noexcept {
    return fd_ >= 0 && zevo_write_all(fd_, bytes.data(), bytes.size());
}

bool ZevoTempFile::close() noexcept {
    if (fd_ < 0) return true;
    const int fd = fd_;
    // Cleared before ::close, so a second call or the destructor cannot close a number the system
    // has since reused.
    fd_ = -1;
    return ::close(fd) == 0;
}
