#pragma once
// How the C allocator treats memory the collector frees.

// Keeps freed heap memory in the process instead of handing it back and
// faulting it in again at the next allocation burst: a script that builds
// and drops strings in rounds would otherwise pay a page fault per page per
// round. Peak size is unchanged; only the release after a peak is given up.
void zevo_keep_freed_heap_memory() noexcept;
