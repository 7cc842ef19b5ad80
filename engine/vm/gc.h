#pragma once
// The process-wide heap: the object pools that own the small kinds, the list
// that owns the others, the native-root registry and the stop-the-world
// mark-and-sweep collector.
//
// Every heap object is made by GC::allocate.
// An allocation never starts a collection. Collections happen only when the
// script thread reaches a safepoint or tensor code calls the installed
// callback, so a builtin that may reach one of those while holding a fresh
// object keeps it in a GCNativeRoot (or in a rooted container) first.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "vm/allocation_cap.h"
#include "vm/objects.h"
#include "vm/value.h"

// The heap lock: guards allocation, the object list, the object pools and
// the native-root registry; held for the whole sweep. Scripts run on one
// thread, so until another thread is let into the heap locking costs one
// predictable branch. share() is the one hand-off point: called on the
// script thread, outside any locked region, before the first other thread
// that allocates starts; from then on the lock is a mutex, for good.
class GCHeapLock {
public:
    void lock() {
        if (shared_.load(std::memory_order_relaxed)) mutex_.lock();
    }
    void unlock() {
        if (shared_.load(std::memory_order_relaxed)) mutex_.unlock();
    }
    void share() noexcept { shared_.store(true, std::memory_order_relaxed); }
    bool shared() const noexcept { return shared_.load(std::memory_order_relaxed); }

private:
    std::mutex mutex_;
    std::atomic<bool> shared_{false};
};

inline GCHeapLock& gc_runtime_mutex() {
    static GCHeapLock lock;
    return lock;
}

// Objects registered by live GCNativeRoot guards (duplicates allowed).
inline std::vector<GCObject*>& gc_native_roots_registry() {
    static std::vector<GCObject*> roots;
    return roots;
}

// Pooled objects live in slots of blocks of 4096, one pool per class, so
// making and dropping the small objects a script creates by the thousand
// (strings, arrays, dictionaries, closures, upvalues, instances) never
// reaches malloc. Each block keeps two bits per slot, side by side: free
// (no object there) and marked (reached by the running collection).
// Allocation takes the lowest free slot at or after a cursor; the sweep
// reads the bits a word at a time, ends only the objects that are neither
// free nor marked and puts the cursor back at the lowest block. So a sweep
// never touches a live object, a slot is touched only by the object it
// holds, and the allocations after a collection walk memory upwards, block
// after block, refilling the holes the dead left.
template <class T>
struct alignas(T) GCPoolSlot {
    unsigned char storage[sizeof(T)];
};

template <class T>
struct GCPoolBlock {
    static constexpr std::size_t kSlots = 4096;
    static constexpr std::size_t kWords = kSlots / 64;
    GCPoolSlot<T> slots[kSlots];
    std::uint64_t free_bits[kWords];
    std::uint64_t mark_bits[kWords];

    // Blocks are aligned to their size rounded up to a power of two, so a
    // slot finds its block by masking its address.
    static constexpr std::size_t kAlignment =
        std::bit_ceil(sizeof(GCPoolSlot<T>) * kSlots + sizeof(free_bits) + sizeof(mark_bits));
    static GCPoolBlock* of(const void* slot) noexcept {
        return reinterpret_cast<GCPoolBlock*>(reinterpret_cast<std::uintptr_t>(slot) & ~(kAlignment - 1));
    }
    std::size_t index_of(const void* slot) const noexcept {
        return static_cast<std::size_t>(static_cast<const GCPoolSlot<T>*>(slot) - slots);
    }
    // Sets the mark of the object at slot; false when it was set already.
    static bool mark(const void* slot) noexcept {
        GCPoolBlock* b = of(slot);
        const std::size_t i = b->index_of(slot);
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        std::uint64_t& word = b->mark_bits[i / 64];
        if (word & bit) return false;
        word |= bit;
        return true;
    }
    static bool marked(const void* slot) noexcept {
        const GCPoolBlock* b = of(slot);
        const std::size_t i = b->index_of(slot);
        return (b->mark_bits[i / 64] >> (i % 64)) & 1;
    }
};

// The blocks of one class in address order, and the allocation cursor: the
// block and the word of its free bits that the next allocation looks at
// first. Every slot before the cursor is in use.
template <class T>
struct GCPool {
    std::vector<GCPoolBlock<T>*> blocks;
    std::size_t block = 0;
    std::size_t word = 0;
};

using GCInstanceSlot = GCPoolSlot<GCInstance>;
using GCInstanceBlock = GCPoolBlock<GCInstance>;
using GCStringSlot = GCPoolSlot<GCString>;
using GCStringBlock = GCPoolBlock<GCString>;

template <class T>
inline constexpr bool kGCPooled = std::is_same_v<T, GCString> || std::is_same_v<T, GCArray> ||
                                  std::is_same_v<T, GCDict> || std::is_same_v<T, GCClosure> ||
                                  std::is_same_v<T, GCUpvalue> || std::is_same_v<T, GCInstance>;

// Marks values and objects with an explicit work stack: marking never
// recurses on the machine stack, whatever the depth of the data. Pooled
// objects keep their marks in their block, the others in their header.
class GCMarker {
public:
    void mark(Value v) {
        if (v.is_obj()) mark(v.as_obj());
    }
    void mark(GCObject* obj) {
        if (!obj) return;
        switch (obj->kind) {
        case GC_STRING: GCPoolBlock<GCString>::mark(obj); return;  // references nothing
        case GC_ARRAY: push_if(GCPoolBlock<GCArray>::mark(obj), obj); return;
        case GC_DICT: push_if(GCPoolBlock<GCDict>::mark(obj), obj); return;
        case GC_CLOSURE: push_if(GCPoolBlock<GCClosure>::mark(obj), obj); return;
        case GC_UPVALUE: push_if(GCPoolBlock<GCUpvalue>::mark(obj), obj); return;
        case GC_INSTANCE: push_if(GCPoolBlock<GCInstance>::mark(obj), obj); return;
        default:
            if (!obj->marked) {
                obj->marked = 1;
                stack_.push_back(obj);
            }
            return;
        }
    }
    void mark(const Value* begin, const Value* end) {
        for (; begin != end; ++begin) mark(*begin);
    }
    template <class Range>
    void mark_all(const Range& values) {
        for (const auto& v : values) mark(v);
    }

    // Pushes what obj references (without marking obj itself).
    void push_children(GCObject* obj);
    // The values and entries walked since the last reset: the part of a
    // collection's work that objects alone don't count.
    std::size_t scanned() const noexcept { return scanned_; }
    void reset_scanned() noexcept { scanned_ = 0; }
    // Processes the work stack until everything reachable is marked.
    void drain();
    void release_memory() noexcept { std::vector<GCObject*>().swap(stack_); }
    // Gives back a work stack that grew past keep entries.
    void trim(std::size_t keep) noexcept {
        if (stack_.capacity() > keep) release_memory();
    }

private:
    void push_if(bool fresh, GCObject* obj) {
        if (fresh) stack_.push_back(obj);
    }

    std::vector<GCObject*> stack_;
    std::size_t scanned_ = 0;
};

// Fills the root set of one collection. The VM's enumerator marks, in this
// order: its globals, its open upvalues, the value stack below the register
// top, the current chunk's constants and default values, the chunk roots of
// every active frame, the field defaults of its class table, and the closure
// of every active frame: a running closure may have dropped its last other
// reference (a global reassigned while the function runs), and its upvalues
// must stay alive while it runs. Native roots are added by the collector.
using GCRootEnumerator = void (*)(GCMarker& marker, void* context);

struct GCCollectResult {
    std::size_t survivors = 0;
    std::size_t freed = 0;
    std::size_t scanned = 0;      // values and entries the marking walked
    uint64_t next_threshold = 0;  // next_threshold(survivors, scanned)
    uint64_t tensor_bytes = 0;    // live tensor bytes after the sweep
};

namespace GC {

// The objects of the kinds that have no pool, in allocation order.
inline std::vector<GCObject*>& get_objects() {
    static std::vector<GCObject*> objects;
    return objects;
}

// Live objects of every kind for safepoints, readable without the heap
// mutex: the survivors of the last collection plus what came since.
inline std::atomic<std::size_t>& object_count_storage() {
    static std::atomic<std::size_t> count{0};
    return count;
}
inline std::size_t object_count() { return object_count_storage().load(std::memory_order_relaxed); }

template <class T>
GCPool<T>& pool() {
    static_assert(kGCPooled<T>);
    static GCPool<T> p;
    return p;
}

// With the heap mutex held: adds one block of free slots to T's pool, in
// its place by address, and returns that place.
template <class T>
std::size_t replenish_pool() {
    using Block = GCPoolBlock<T>;
    GCPool<T>& p = pool<T>();
    auto* block = static_cast<Block*>(::operator new(sizeof(Block), std::align_val_t{Block::kAlignment}));
    for (std::uint64_t& bits : block->free_bits) bits = ~std::uint64_t{0};
    for (std::uint64_t& bits : block->mark_bits) bits = 0;
    try {
        std::size_t at = 0;
        while (at < p.blocks.size() && p.blocks[at] < block) ++at;
        p.blocks.insert(p.blocks.begin() + static_cast<std::ptrdiff_t>(at), block);
        return at;
    } catch (...) {
        ::operator delete(block, std::align_val_t{Block::kAlignment});
        throw;
    }
}

// With the heap mutex held: moves the cursor to the next word with a free
// slot, adding a block when every slot is in use.
template <class T>
void advance_pool_cursor() {
    GCPool<T>& p = pool<T>();
    for (;;) {
        if (p.block < p.blocks.size()) {
            const GCPoolBlock<T>* b = p.blocks[p.block];
            for (; p.word < GCPoolBlock<T>::kWords; ++p.word)
                if (b->free_bits[p.word]) return;
            ++p.block;
            p.word = 0;
            continue;
        }
        // Every other block is full: the new one is the only place to look.
        p.block = replenish_pool<T>();
        p.word = 0;
    }
}

// With the heap mutex held: takes the lowest free slot at the cursor, and
// gives one back.
template <class T>
inline void* take_slot_locked() {
    GCPool<T>& p = pool<T>();
    for (;;) {
        if (p.block < p.blocks.size()) [[likely]] {
            GCPoolBlock<T>* b = p.blocks[p.block];
            std::uint64_t& bits = b->free_bits[p.word];
            if (bits) [[likely]] {
                const unsigned bit = static_cast<unsigned>(std::countr_zero(bits));
                bits &= bits - 1;
                return &b->slots[p.word * 64 + bit];
            }
        }
        advance_pool_cursor<T>();
    }
}

template <class T>
inline void return_slot_locked(void* slot) noexcept {
    GCPoolBlock<T>* b = GCPoolBlock<T>::of(slot);
    const std::size_t i = b->index_of(slot);
    b->free_bits[i / 64] |= std::uint64_t{1} << (i % 64);
}

// With the heap mutex held: the next allocation starts from the lowest
// block again (after a sweep freed slots anywhere).
template <class T>
inline void rewind_pool_locked() noexcept {
    GCPool<T>& p = pool<T>();
    p.block = 0;
    p.word = 0;
}

// The instance and string pools under their own names.
inline std::vector<GCInstanceBlock*>& instance_blocks() { return pool<GCInstance>().blocks; }
inline std::vector<GCStringBlock*>& string_blocks() { return pool<GCString>().blocks; }

// With the heap mutex held: frees an object that never reached the list.
void release_object(GCObject* obj) noexcept;

// With the heap mutex held: counts one more live object.
inline void count_object_locked() noexcept {
    auto& count = object_count_storage();
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// With the heap mutex held: the list takes ownership of obj (of a kind
// without a pool). When the list cannot grow, obj is released and the
// allocation failure propagates.
inline void append_object_locked(GCObject* obj) {
    try {
        get_objects().push_back(obj);
    } catch (...) {
        release_object(obj);
        throw;
    }
    count_object_locked();
}

// Creates one heap object; the small kinds come from their pools.
template <class T, class... Args>
T* allocate(Args&&... args) {
    static_assert(std::is_base_of_v<GCObject, T>);
    test_allocation(sizeof(T));
    std::lock_guard<GCHeapLock> lock(gc_runtime_mutex());
    if constexpr (kGCPooled<T>) {
        void* slot = take_slot_locked<T>();
        T* obj;
        try {
            obj = ::new (slot) T(std::forward<Args>(args)...);
        } catch (...) {
            return_slot_locked<T>(slot);
            throw;
        }
        count_object_locked();
        return obj;
    } else {
        T* obj = new T(std::forward<Args>(args)...);
        append_object_locked(obj);
        return obj;
    }
}

// Every live object: the pooled ones kind by kind in address order, then
// the list. For tests and diagnostics; takes the heap mutex.
std::vector<GCObject*> live_objects();
// Whether obj carries a mark (only during a collection, or after marking
// by hand through GCObject::mark).
bool is_marked(const GCObject* obj) noexcept;
// Clears every mark.
void clear_marks() noexcept;

// One full collection: marks what `roots` enumerates plus the native roots,
// then sweeps. `roots` may be null (only native roots survive). Runs on the
// script thread; marking runs without the heap mutex, the sweep holds it.
GCCollectResult run_gc(GCRootEnumerator roots, void* context);

// Threshold rule: twice the survivors, at least 1024.
constexpr uint64_t next_threshold(std::size_t survivors) {
    uint64_t twice = static_cast<uint64_t>(survivors) * 2;
    return twice < 1024 ? 1024 : twice;
}
// The same, and at least the values and entries their marking walked: a
// few objects holding a million entries must not be walked again every
// thousand allocations, so the next collection waits until about as many
// objects as that walk was long were made. (Survivors plus walk, over what
// is made in between, stays below three.)
constexpr uint64_t next_threshold(std::size_t survivors, std::size_t scanned) {
    const uint64_t rule = next_threshold(survivors);
    return scanned > rule ? static_cast<uint64_t>(scanned) : rule;
}

// Whether tensor memory has grown enough since the last collection
// (baseline) to collect at once, for the given limit in bytes.
bool tensor_gc_pressure(uint64_t bytes, uint64_t baseline, uint64_t limit) noexcept;

// Frees the whole heap: every object, every block. Any Value that pointed
// into the heap is dead afterwards.
void shutdown();

}  // namespace GC

// Keeps one object alive as a collector root while native code holds it.
class GCNativeRoot {
public:
    explicit GCNativeRoot(GCObject* object);
    // Roots the object behind v; registers nothing for other values.
    explicit GCNativeRoot(Value v) : GCNativeRoot(v.is_obj() ? v.as_obj() : nullptr) {}
    ~GCNativeRoot();
    GCNativeRoot(const GCNativeRoot&) = delete;
    GCNativeRoot& operator=(const GCNativeRoot&) = delete;

    GCObject* obj;
};
