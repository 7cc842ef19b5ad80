/*
 * Maps, seals and frees pages for generated code, and passes its unwind tables to the C++ runtime.
 */
#include "platform/exec_memory.h"

#include <sys/mman.h>

// The C++ runtime's (libgcc's) registry of dynamically created unwind tables.
extern "C" void __register_frame(void* begin);
extern "C" void __deregister_frame(void* begin);

void* zevo_exec_map(std::size_t size) noexcept {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null.
    return p == MAP_FAILED ? nullptr : p;
}

bool zevo_exec_seal(void* base, std::size_t size) noexcept {
    // mprotect needs a page-aligned base, which a block from zevo_exec_map has.
    if (mprotect(base, size, PROT_READ | PROT_EXEC) != 0) return false;
    char* begin = static_cast<char*>(base);
    __builtin___clear_cache(begin, begin + size);
    return true;
}

void zevo_exec_unmap(void* base, std::size_t size) noexcept {
    if (base) munmap(base, size);
}

void zevo_unwind_register(const void* eh_frame) noexcept { __register_frame(const_cast<void*>(eh_frame)); }

void zevo_unwind_deregister(const void* eh_frame) noexcept { __deregister_frame(const_cast<void*>(eh_frame)); }
