#include "platform/virtual_memory.h"

#include <new>

#include <sys/mman.h>

void* zevo_map_zeroed(std::size_t bytes) {
    void* region = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) throw std::bad_alloc();
    return region;
}

void zevo_unmap(void* region, std::size_t bytes) noexcept {
    if (region) munmap(region, bytes);
}
