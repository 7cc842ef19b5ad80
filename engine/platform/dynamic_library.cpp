#include "platform/dynamic_library.h"

#include <dlfcn.h>

ZevoLibrary zevo_library_open(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void* zevo_library_symbol(ZevoLibrary library, const char* name) {
    if (!library) return nullptr;
    return dlsym(library, name);
}

void zevo_library_close(ZevoLibrary library) {
    if (library) dlclose(library);
}
