#include "gc.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "stdlib/tensor/tensor_memory.h"

namespace {

// Buffers a collection reuses so a steady-state collection allocates
// nothing. Collections run only on the script thread, one at a time.
struct CollectorScratch {
    GCMarker marker;
    std::vector<GCObject*> roots;      // copy of the native-root registry
};

CollectorScratch& scratch() {
    static CollectorScratch s;
    return s;
}

// With the heap mutex held: ends a pooled object and gives back its slot.
template <class T>
void free_pooled_locked(GCObject* obj) noexcept {
    auto* typed = static_cast<T*>(obj);
    typed->~T();
    GC::return_slot_locked<T>(typed);
}

// With the heap mutex held. A switch on the kind instead of a virtual call:
// every class is final, so each destructor call is direct.
void free_object_locked(GCObject* obj) noexcept {
    switch (obj->kind) {
    case GC_STRING: free_pooled_locked<GCString>(obj); break;
    case GC_ARRAY: free_pooled_locked<GCArray>(obj); break;
    case GC_DICT: free_pooled_locked<GCDict>(obj); break;
    case GC_CLOSURE: free_pooled_locked<GCClosure>(obj); break;
    case GC_UPVALUE: free_pooled_locked<GCUpvalue>(obj); break;
    case GC_INSTANCE: free_pooled_locked<GCInstance>(obj); break;
    case GC_TENSOR: delete static_cast<GCTensor*>(obj); break;
    default: delete obj; break;
    }
}

template <class T>
void release_pool() noexcept {
    GCPool<T>& p = GC::pool<T>();
    for (GCPoolBlock<T>* block : p.blocks) delete block;
    std::vector<GCPoolBlock<T>*>().swap(p.blocks);
    p.free = nullptr;
}

// A free slot's tag lies where a live object keeps its kind.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(GCObject, kind) == 8 && sizeof(GCObject::kind) == sizeof(std::int32_t));
#pragma GCC diagnostic pop
static_assert(offsetof(GCPoolSlot<GCString>, link.tag) == 8);

// With the heap mutex held: relinks T's free slots in address order. The
// list starts at the first block's last slot and runs down through each
// block, block after block, as a fresh pool hands its slots out.
template <class T>
void relink_pool_locked() noexcept {
    GCPool<T>& p = GC::pool<T>();
    GCPoolSlot<T>* head = nullptr;
    for (auto block = p.blocks.rbegin(); block != p.blocks.rend(); ++block) {
        for (GCPoolSlot<T>& slot : (*block)->slots) {
            if (slot.link.tag == kFreeSlotTag) {
                slot.link.next = head;
                head = &slot;
            }
        }
    }
    p.free = head;
}

// After a failed collection no flag may stay set.
void clear_all_marks() {
    std::lock_guard<GCHeapLock> lock(gc_runtime_mutex());
    for (GCObject* obj : GC::get_objects())
        if (obj) obj->marked = 0;
}

template <class T>
void trim(std::vector<T>& v, std::size_t keep) {
    if (v.capacity() > keep) std::vector<T>().swap(v);
}

}  // namespace

void GCMarker::push_children(GCObject* obj) {
    switch (obj->kind) {
    case GC_ARRAY:
        for (Value v : static_cast<GCArray*>(obj)->elements) mark(v);
        break;
    case GC_DICT:
        for (const auto& entry : static_cast<GCDict*>(obj)->entries) mark(entry.second);
        break;
    case GC_CLOSURE:
        for (GCUpvalue* up : static_cast<GCClosure*>(obj)->upvalues) mark(up);
        break;
    case GC_UPVALUE: {
        auto* up = static_cast<GCUpvalue*>(obj);
        if (!up->location) mark(up->closed);
        break;
    }
    case GC_INSTANCE:
        for (Value v : static_cast<GCInstance*>(obj)->fields) mark(v);
        break;
    case GC_TENSOR:
        // Tensors reference only tensors; their own walk marks the ancestry.
        static_cast<GCTensor*>(obj)->GCTensor::mark();
        break;
    default: break;
    }
}

void GCMarker::drain() {
    while (!stack_.empty()) {
        GCObject* obj = stack_.back();
        stack_.pop_back();
        push_children(obj);
    }
}

namespace GC {

void release_object(GCObject* obj) noexcept {
    if (obj) free_object_locked(obj);
}

GCCollectResult run_gc(GCRootEnumerator roots, void* context) {
    CollectorScratch& s = scratch();
    GCMarker& marker = s.marker;

    // Mark, without the heap mutex.
    try {
        if (roots) roots(marker, context);
        {
            std::lock_guard<GCHeapLock> lock(gc_runtime_mutex());
            s.roots.assign(gc_native_roots_registry().begin(), gc_native_roots_registry().end());
        }
        for (GCObject* obj : s.roots) marker.mark(obj);
        marker.drain();
        marker.trim(65536);
    } catch (...) {
        marker.release_memory();
        clear_all_marks();
        throw;
    }

    // Sweep, compacting the list in place; survivors keep their order. The
    // list keeps its memory, so the allocations up to the next collection
    // append to warm pages instead of regrowing a fresh copy.
    GCCollectResult result;
    {
        std::lock_guard<GCHeapLock> lock(gc_runtime_mutex());
        auto& objects = get_objects();
        std::size_t kept = 0;
        std::uint32_t freed_kinds = 0;
        for (GCObject* obj : objects) {
            if (!obj) continue;
            if (obj->marked) {
                obj->marked = 0;
                objects[kept++] = obj;
            } else {
                freed_kinds |= 1u << (static_cast<std::uint32_t>(obj->kind) & 31);
                free_object_locked(obj);
                ++result.freed;
            }
        }
        objects.resize(kept);
        if (freed_kinds & (1u << GC_STRING)) relink_pool_locked<GCString>();
        if (freed_kinds & (1u << GC_ARRAY)) relink_pool_locked<GCArray>();
        if (freed_kinds & (1u << GC_DICT)) relink_pool_locked<GCDict>();
        if (freed_kinds & (1u << GC_CLOSURE)) relink_pool_locked<GCClosure>();
        if (freed_kinds & (1u << GC_UPVALUE)) relink_pool_locked<GCUpvalue>();
        if (freed_kinds & (1u << GC_INSTANCE)) relink_pool_locked<GCInstance>();
        // Room for everything up to the next collection, but don't hold a
        // big list forever after the heap shrank.
        const std::size_t room = static_cast<std::size_t>(next_threshold(kept)) + 64;
        if (objects.capacity() > 4 * room) {
            std::vector<GCObject*> smaller;
            try {
                smaller.reserve(room);
                smaller.assign(objects.begin(), objects.end());
                objects.swap(smaller);
            } catch (...) {
                // Keeping the larger list is harmless.
            }
        } else if (objects.capacity() < room) {
            try {
                objects.reserve(room);
            } catch (...) {
                // Appending grows it instead.
            }
        }
        object_count_storage().store(objects.size(), std::memory_order_relaxed);
        result.survivors = objects.size();
    }
    s.roots.clear();
    trim(s.roots, 4096);

    result.next_threshold = next_threshold(result.survivors);
    result.tensor_bytes = tensor_external_bytes_storage().load();
    return result;
}

bool tensor_gc_pressure(uint64_t bytes, uint64_t baseline, uint64_t limit) noexcept {
    if (bytes <= baseline) return false;
    uint64_t step = 65536;
    step = std::max(step, std::min<uint64_t>(limit / 16, 8388608));
    if (baseline < limit) step = std::max(step, (limit - baseline) / 4);
    return bytes - baseline >= step;
}

bool tensor_gc_pressure(uint64_t baseline) {
    return tensor_gc_pressure(tensor_external_bytes_storage().load(), baseline, ZevoStd::ag_max_external_bytes());
}

void shutdown() {
    std::lock_guard<GCHeapLock> lock(gc_runtime_mutex());
    auto& objects = get_objects();
    for (GCObject* obj : objects)
        if (obj) free_object_locked(obj);
    std::vector<GCObject*>().swap(objects);
    object_count_storage().store(0, std::memory_order_relaxed);
    release_pool<GCString>();
    release_pool<GCArray>();
    release_pool<GCDict>();
    release_pool<GCClosure>();
    release_pool<GCUpvalue>();
    release_pool<GCInstance>();
    CollectorScratch& s = scratch();
    s.marker.release_memory();
    std::vector<GCObject*>().swap(s.roots);
}

}  // namespace GC

GCNativeRoot::GCNativeRoot(GCObject* object) : obj(object) {
    if (!obj) return;
    std::lock_guard<GCHeapLock> lock(gc_runtime_mutex());
    gc_native_roots_registry().push_back(obj);
}

GCNativeRoot::~GCNativeRoot() {
    if (!obj) return;
    std::lock_guard<GCHeapLock> lock(gc_runtime_mutex());
    auto& roots = gc_native_roots_registry();
    for (auto it = roots.end(); it != roots.begin();) {
        --it;
        if (*it == obj) {
            roots.erase(it);
            return;
        }
    }
}
