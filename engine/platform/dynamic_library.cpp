#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

ZevoLibrary zevo_library_open(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

ZevoLibrary zevo_library_open_reporting(const char* path, int& error_number) {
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
