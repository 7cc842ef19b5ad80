#include "vm/element_store.h"

#include <atomic>
#include <mutex>

#include "platform/virtual_memory.h"

namespace element_store {

void* allocate_large(std::size_t bytes) { return zevo_map_huge_aligned(bytes); }

void deallocate_large(void* p, std::size_t bytes) noexcept { zevo_unmap(p, bytes); }

namespace {

// Free blocks of threads that ended, and every chunk ever taken (so the
// chunks stay reachable for leak checkers). Never destroyed: blocks may be
// freed by static destructors after everything else is gone.
struct Reserve {
    std::mutex mutex;
    FreeBlock* free[kClassCount] = {};
    std::vector<void*> chunks;
    std::atomic<bool> has_blocks{false};
    std::atomic<std::size_t> chunk_count{0};
};

Reserve& reserve() {
    static Reserve* r = new Reserve;
    return *r;
}

// Hands this thread's free lists to the reserve when the thread ends.
struct ThreadExit {
    bool armed = false;
    ~ThreadExit();
};

thread_local ThreadExit tls_exit;

ThreadExit::~ThreadExit() {
    if (!armed) return;
    ThreadCache& t = tls_cache;
    Reserve& r = reserve();
    std::lock_guard<std::mutex> lock(r.mutex);
    bool any = false;
    for (unsigned c = 0; c < kClassCount; ++c) {
        FreeBlock* head = t.free[c];
        t.free[c] = nullptr;
        // The whole list moves at once: only the reserve's list is walked,
        // to link ours behind it, and it is usually empty, while an ending
        // thread's (the main thread's at exit) may hold millions.
        if (head && !r.free[c]) {
            r.free[c] = head;
        } else if (head) {
            FreeBlock* tail = r.free[c];
            for (;;) {
                ZEVO_ELEMENT_UNPOISON(tail, kClassBytes[c]);
                FreeBlock* next = tail->next;
                if (!next) break;
                ZEVO_ELEMENT_POISON(tail, kClassBytes[c]);
                tail = next;
            }
            tail->next = head;
            ZEVO_ELEMENT_POISON(tail, kClassBytes[c]);
        }
        any = any || r.free[c];
    }
    r.has_blocks.store(any, std::memory_order_relaxed);
    t.bump = t.bump_end = nullptr;
}

// Pushes one block of class c onto this thread's list.
void push_block(ThreadCache& t, unsigned c, char* p) noexcept {
    auto* b = reinterpret_cast<FreeBlock*>(p);
    ZEVO_ELEMENT_UNPOISON(b, kClassBytes[c]);
    b->next = t.free[c];
    t.free[c] = b;
    ZEVO_ELEMENT_POISON(b, kClassBytes[c]);
}

// Takes the reserve's whole list of class c, if it has one.
bool draw_from_reserve(ThreadCache& t, unsigned c) {
    Reserve& r = reserve();
    if (!r.has_blocks.load(std::memory_order_relaxed)) return false;
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.free[c]) return false;
    t.free[c] = r.free[c];
    r.free[c] = nullptr;
    bool any = false;
    for (FreeBlock* head : r.free) any = any || head;
    r.has_blocks.store(any, std::memory_order_relaxed);
    return true;
}

// Starts a fresh chunk; what is left of the old one becomes free blocks of
// the largest classes that fit.
void take_chunk(ThreadCache& t) {
    Reserve& r = reserve();
    char* chunk = static_cast<char*>(::operator new(kChunkBytes));
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        try {
            r.chunks.push_back(chunk);
        } catch (...) {
            ::operator delete(chunk);
            throw;
        }
    }
    r.chunk_count.fetch_add(1, std::memory_order_relaxed);
    ZEVO_ELEMENT_POISON(chunk, kChunkBytes);
    for (unsigned c = kClassCount; c-- > 0;) {
        while (t.bump && static_cast<std::size_t>(t.bump_end - t.bump) >= kClassBytes[c]) {
            push_block(t, c, t.bump);
            t.bump += kClassBytes[c];
        }
    }
    t.bump = chunk;
    t.bump_end = chunk + kChunkBytes;
}

}  // namespace

void* refill(unsigned c) {
    ThreadCache& t = tls_cache;
    tls_exit.armed = true;
    if (draw_from_reserve(t, c)) {
        // The caller counted the bytes already: pop without allocate().
        FreeBlock* b = t.free[c];
        ZEVO_ELEMENT_UNPOISON(b, kClassBytes[c]);
        t.free[c] = b->next;
        return b;
    }
    const std::size_t size = kClassBytes[c];
    if (static_cast<std::size_t>(t.bump_end - t.bump) < size) take_chunk(t);
    char* p = t.bump;
    t.bump += size;
    ZEVO_ELEMENT_UNPOISON(p, size);
    return p;
}

std::size_t free_blocks_on_this_thread(unsigned c) noexcept {
    std::size_t n = 0;
    for (FreeBlock* b = tls_cache.free[c]; b;) {
        ZEVO_ELEMENT_UNPOISON(b, kClassBytes[c]);
        FreeBlock* next = b->next;
        ZEVO_ELEMENT_POISON(b, kClassBytes[c]);
        b = next;
        ++n;
    }
    return n;
}

std::size_t chunks_taken() noexcept { return reserve().chunk_count.load(std::memory_order_relaxed); }

}  // namespace element_store
