/*
 * Creates a file that must not exist yet, writes it whole, and removes it again if that fails.
 */
#include "platform/exclusive_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_io.h"

ZevoNewFileStatus zevo_write_new_file(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? ZevoNewFileStatus::exists : ZevoNewFileStatus::cannot_create;
    const bool written = zevo_write_all(fd, bytes.data(), bytes.size());
    // Counts as part of the write, because some filesystems report a delayed error only at close.
    const bool closed = ::close(fd) == 0;
    if (written && closed) return ZevoNewFileStatus::ok;
    ::unlink(path.c_str());
    return ZevoNewFileStatus::cannot_write;
}
