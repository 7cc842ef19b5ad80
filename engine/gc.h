#pragma once
// The process-wide heap: the list that owns every object, the object pools,
// the native-root registry and the stop-the-world mark-and-sweep collector.
//
// Protocol for anyone who creates heap objects (GC::allocate does exactly
// this; inline builders in the interpreter and native code must too):
//   lock gc_runtime_mutex(); construct; GC::append_object_locked(obj).
// An allocation never starts a collection. Collections happen only when the
// script thread reaches a safepoint or tensor code calls the installed
// callback, so a builtin that may reach one of those while holding a fresh
// object keeps it in a GCNativeRoot (or in a rooted container) first.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "stdlib/tensor/tensor_object.h"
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
// reaches malloc. A free slot's first word links to the next free slot; its
// second holds kFreeSlotTag where a live object keeps its kind (never
// negative), so a collection can tell free slots from live ones by address.
inline constexpr std::int32_t kFreeSlotTag = -1;

template <class T>
union GCPoolSlot {
    struct {
        GCPoolSlot* next;
        std::int32_t tag;
    } link;
    alignas(T) unsigned char storage[sizeof(T)];
};

template <class T>
struct GCPoolBlock {
    static constexpr std::size_t kSlots = 4096;
    GCPoolSlot<T> slots[kSlots];
};

// The blocks of one class and its free list. A collection that freed some
// of them relinks every free slot in address order, so the allocations
// after it walk memory sequentially instead of hopping between cold slots.
template <class T>
struct GCPool {
    std::vector<GCPoolBlock<T>*> blocks;
    GCPoolSlot<T>* free = nullptr;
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
// recurses on the machine stack, whatever the depth of the data.
class GCMarker {
public:
    void mark(Value v) {
        if (v.is_obj()) mark(v.as_obj());
    }
    void mark(GCObject* obj) {
        if (obj && !obj->marked) {
            obj->marked = 1;
            stack_.push_back(obj);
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
    // Processes the work stack until everything reachable is marked.
    void drain();
    void release_memory() noexcept { std::vector<GCObject*>().swap(stack_); }
    // Gives back a work stack that grew past keep entries.
    void trim(std::size_t keep) noexcept {
        if (stack_.capacity() > keep) release_memory();
    }

private:
    std::vector<GCObject*> stack_;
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
    uint64_t next_threshold = 0;  // max(1024, 2 * survivors)
    uint64_t tensor_bytes = 0;    // live tensor bytes after the sweep
};

namespace GC {

inline std::vector<GCObject*>& get_objects() {
    static std::vector<GCObject*> objects;
    return objects;
}

// Object count for safepoints, readable without the heap mutex.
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

// With the heap mutex held: adds one block of 4096 slots to T's pool; its
// last slot becomes the free-list head.
template <class T>
void replenish_pool() {
    GCPool<T>& p = pool<T>();
    auto* block = new GCPoolBlock<T>;
    try {
        p.blocks.push_back(block);
    } catch (...) {
        delete block;
        throw;
    }
    block->slots[0].link = {p.free, kFreeSlotTag};
    for (std::size_t i = 1; i < GCPoolBlock<T>::kSlots; ++i) block->slots[i].link = {&block->slots[i - 1], kFreeSlotTag};
    p.free = &block->slots[GCPoolBlock<T>::kSlots - 1];
}

// With the heap mutex held: pops a free slot (replenishing when empty) and
// pushes one back (most recently freed is reused first).
template <class T>
inline void* take_slot_locked() {
    GCPool<T>& p = pool<T>();
    if (!p.free) [[unlikely]]
        replenish_pool<T>();
    GCPoolSlot<T>* slot = p.free;
    p.free = slot->link.next;
    return slot;
}

template <class T>
inline void return_slot_locked(void* slot) noexcept {
    GCPool<T>& p = pool<T>();
    auto* s = static_cast<GCPoolSlot<T>*>(slot);
    s->link = {p.free, kFreeSlotTag};
    p.free = s;
}

// The instance and string pools under their own names.
inline std::vector<GCInstanceBlock*>& instance_blocks() { return pool<GCInstance>().blocks; }
inline GCInstanceSlot*& instance_free_list() { return pool<GCInstance>().free; }
inline std::vector<GCStringBlock*>& string_blocks() { return pool<GCString>().blocks; }

// With the heap mutex held: frees an object that never reached the list.
void release_object(GCObject* obj) noexcept;

// With the heap mutex held: the list takes ownership of obj. When the list
// cannot grow, obj is released and the allocation failure propagates.
inline void append_object_locked(GCObject* obj) {
    auto& objects = get_objects();
    try {
        objects.push_back(obj);
    } catch (...) {
        release_object(obj);
        throw;
    }
    object_count_storage().store(objects.size(), std::memory_order_relaxed);
}

// Creates one heap object; the small kinds come from their pools.
template <class T, class... Args>
T* allocate(Args&&... args) {
    static_assert(std::is_base_of_v<GCObject, T>);
    std::lock_guard<GCHeapLock> lock(gc_runtime_mutex());
    T* obj;
    if constexpr (kGCPooled<T>) {
        void* slot = take_slot_locked<T>();
        try {
            obj = ::new (slot) T(std::forward<Args>(args)...);
        } catch (...) {
            return_slot_locked<T>(slot);
            throw;
        }
    } else {
        obj = new T(std::forward<Args>(args)...);
    }
    append_object_locked(obj);
    return obj;
}

// One full collection: marks what `roots` enumerates plus the native roots,
// then sweeps. `roots` may be null (only native roots survive). Runs on the
// script thread; marking runs without the heap mutex, the sweep holds it.
GCCollectResult run_gc(GCRootEnumerator roots, void* context);

// Threshold rule: twice the survivors, at least 1024.
constexpr uint64_t next_threshold(std::size_t survivors) {
    uint64_t twice = static_cast<uint64_t>(survivors) * 2;
    return twice < 1024 ? 1024 : twice;
}

// Whether tensor memory has grown enough since the last collection
// (baseline) to collect at once, for the given limit in bytes.
bool tensor_gc_pressure(uint64_t bytes, uint64_t baseline, uint64_t limit) noexcept;
// The same with the live counter and the configured limit.
bool tensor_gc_pressure(uint64_t baseline);

// Frees the whole heap: every object, every instance block. Any Value that
// pointed into the heap is dead afterwards.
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
