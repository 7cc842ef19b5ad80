#include "platform/allocator_tuning.h"

#include <malloc.h>

void zevo_keep_freed_heap_memory() noexcept {
    // Setting either value also stops glibc's own sliding adjustment of
    // both, so the two are set together: blocks up to 32 MiB come from the
    // heap (not a mapping per block), and the heap's top is trimmed only
    // when 64 MiB lie free there.
    (void)::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    (void)::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}
