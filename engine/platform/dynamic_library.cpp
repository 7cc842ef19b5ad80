/*
 * Wraps the dlopen family for plugins and for libraries that scripts name. The opening functions
 * all end in zevo_library_open, so the same binding flags apply to each. ZevoHeldLibraryFile ties
 * checking to loading: its constructor keeps a descriptor, read_all feeds the content to a sink,
 * and open_library loads through that same descriptor.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

ZevoLibrary zevo_library_open(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

ZevoLibrary zevo_library_open_reporting(const char* path, int& error_number) {
    // Cleared first, so that an errno left by an earlier call is not reported as the loader's
    // reason.
    errno = 0;
    ZevoLibrary library = zevo_library_open(path);
    error_number = library ? 0 : errno;
    // The loader does not always leave errno behind; for a path, say why
    // the file itself could not be used.
    if (!library && error_number == 0 && std::strchr(path, '/')) {
        error_number = ::access(path, R_OK) != 0 ? errno : ENOEXEC;
    }
    return library;
}

bool zevo_is_regular_file(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

ZevoLibrary zevo_library_open_by_name(const std::string& name) {
    // c_str() would end at an embedded zero byte, and the loader would then see a shorter name
    // than the one given.
    if (name.empty() || name.find('\0') != std::string::npos) return nullptr;
    if (name.find('/') != std::string::npos) return zevo_library_open(name.c_str());
    if (ZevoLibrary found = zevo_library_open(name.c_str())) return found;
    const std::string local = "./" + name;
    if (::access(local.c_str(), F_OK) != 0) return nullptr;
    return zevo_library_open(local.c_str());
}

void* zevo_library_symbol(ZevoLibrary library, const char* name) {
    if (!library) return nullptr;
    return dlsym(library, name);
}

void zevo_library_close(ZevoLibrary library) {
    if (library) dlclose(library);
}

ZevoHeldLibraryFile::ZevoHeldLibraryFile(const std::string& path) {
    // Only a regular file can be a library: a device would feed the digest
    // forever, and without O_NONBLOCK opening a FIFO waits for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
}

ZevoHeldLibraryFile::~ZevoHeldLibraryFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool ZevoHeldLibraryFile::read_all(void (*sink)(void* context, const char* data, std::size_t size),
                                   void* context) const {
    if (fd_ < 0) return false;
    constexpr std::size_t kChunk = 64 * 1024;
    std::unique_ptr<char[]> buf(new char[kChunk]);
    off_t at = 0;
    for (;;) {
        // pread takes its own offset and leaves the descriptor's position alone, so each call of
        // read_all starts at byte 0.
        const ssize_t got = ::pread(fd_, buf.get(), kChunk, at);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        sink(context, buf.get(), static_cast<std::size_t>(got));
        at += got;
    }
}

ZevoLibrary ZevoHeldLibraryFile::open_library() const {
    if (fd_ < 0) return nullptr;
    // With descriptor 7 the path is "/proc/self/fd/7"; its slashes make dlopen take it as a path
    // and not search for it.
    return zevo_library_open(("/proc/self/fd/" + std::to_string(fd_)).c_str());
}
