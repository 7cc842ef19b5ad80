#include "vm/gc.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "vm/external_bytes.h"
#include "vm/string_bytes.h"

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

// With the heap mutex held. A switch on the kind instead of a virtual call
// for the VM's own kinds: every class is final, so each destructor call is
// direct. Only the library's kinds go through the virtual destructor.
void free_object_locked(GCObject* obj) noexcept {
    switch (obj->kind) {
    case GC_STRING: free_pooled_locked<GCString>(obj); break;
    case GC_ARRAY: free_pooled_locked<GCArray>(obj); break;
    case GC_DICT: free_pooled_locked<GCDict>(obj); break;
    case GC_CLOSURE: free_pooled_locked<GCClosure>(obj); break;
    case GC_UPVALUE: free_pooled_locked<GCUpvalue>(obj); break;
    case GC_INSTANCE: free_pooled_locked<GCInstance>(obj); break;
    default: delete obj; break;  // the library's kinds, through their destructor
    }
}

// Calls f.template operator()<T>() for each pooled class T, in kind order.
template <class F>
void each_pool(F&& f) {
    f.template operator()<GCString>();
    f.template operator()<GCArray>();
    f.template operator()<GCDict>();
    f.template operator()<GCClosure>();
    f.template operator()<GCUpvalue>();
    f.template operator()<GCInstance>();
}

// Calls f(block, word index, live bits) for every word of T's pool that
// holds a live object.
template <class T, class F>
void for_each_live_word(F&& f) {
    for (GCPoolBlock<T>* block : GC::pool<T>().blocks)
        for (std::size_t w = 0; w < GCPoolBlock<T>::kWords; ++w)
            if (const std::uint64_t live = ~block->free_bits[w]) f(block, w, live);
}

// With the heap mutex held: ends every object of T's pool and gives back
// its blocks.
template <class T>
void release_pool() noexcept {
    GCPool<T>& p = GC::pool<T>();
    for_each_live_word<T>([](GCPoolBlock<T>* block, std::size_t w, std::uint64_t live) {
        for (; live; live &= live - 1)
            reinterpret_cast<T*>(&block->slots[w * 64 + static_cast<unsigned>(std::countr_zero(live))])->~T();
    });
    for (GCPoolBlock<T>* block : p.blocks) ::operator delete(block, std::align_val_t{GCPoolBlock<T>::kAlignment});
    std::vector<GCPoolBlock<T>*>().swap(p.blocks);
    GC::rewind_pool_locked<T>();
}

// With the heap mutex held: ends the objects of T's pool that are neither
// free nor marked, frees their slots and clears the marks. Reads only the
// blocks' bits and the dead objects.
template <class T>
void sweep_pool_locked(GCCollectResult& result, std::uint64_t& text_freed) noexcept {
    std::size_t freed = 0;
    for (GCPoolBlock<T>* block : GC::pool<T>().blocks) {
        for (std::size_t w = 0; w < GCPoolBlock<T>::kWords; ++w) {
            const std::uint64_t live = ~block->free_bits[w];
            const std::uint64_t marked = block->mark_bits[w];
            std::uint64_t dead = live & ~marked;
            result.survivors += static_cast<std::size_t>(std::popcount(live & marked));
            if (dead) {
                block->free_bits[w] |= dead;
                for (; dead; dead &= dead - 1) {
                    const unsigned bit = static_cast<unsigned>(std::countr_zero(dead));
                    T* obj = reinterpret_cast<T*>(&block->slots[w * 64 + bit]);
                    if constexpr (std::is_same_v<T, GCString>) text_freed += obj->str.size();
                    obj->~T();
                    ++freed;
                }
            }
            block->mark_bits[w] = 0;
        }
    }
    if (freed) GC::rewind_pool_locked<T>();
    result.freed += freed;
}

template <class T>
void clear_pool_marks() noexcept {
    for (GCPoolBlock<T>* block : GC::pool<T>().blocks)
        for (std::uint64_t& bits : block->mark_bits) bits = 0;
}

template <class T>
void list_pool(std::vector<GCObject*>& out) {
    for_each_live_word<T>([&](GCPoolBlock<T>* block, std::size_t w, std::uint64_t live) {
        for (; live; live &= live - 1)
            out.push_back(reinterpret_cast<T*>(&block->slots[w * 64 + static_cast<unsigned>(std::countr_zero(live))]));
    });
}

template <class T>
void trim(std::vector<T>& v, std::size_t keep) {
    if (v.capacity() > keep) std::vector<T>().swap(v);
}

}  // namespace

void GCMarker::push_children(GCObject* obj) {
    switch (obj->kind) {
    case GC_ARRAY: {
        const auto& elements = static_cast<GCArray*>(obj)->elements;
        scanned_ += elements.size();
        for (Value v : elements) mark(v);
        break;
    }
    case GC_DICT: {
        const auto& entries = static_cast<GCDict*>(obj)->entries;
        scanned_ += entries.size();
        entries.for_each_value([this](Value v) { mark(v); });
        break;
    }
    case GC_CLOSURE: {
        const auto& upvalues = static_cast<GCClosure*>(obj)->upvalues;
        scanned_ += upvalues.size();
        for (GCUpvalue* up : upvalues) mark(up);
        break;
    }
    case GC_UPVALUE: {
        auto* up = static_cast<GCUpvalue*>(obj);
        if (!up->location) mark(up->closed);
        break;
    }
    case GC_INSTANCE: {
        const auto& fields = static_cast<GCInstance*>(obj)->fields;
        scanned_ += fields.size;
        for (Value v : fields) mark(v);
        break;
    }
    default:
        // The library's kinds (tensors) mark what they reference themselves.
        obj->mark();
        break;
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
    marker.reset_scanned();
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
        clear_marks();
        throw;
    }

    // Sweep the pools, then the list, compacting it in place; survivors keep
    // their order. The list keeps its memory, so the allocations up to the
    // next collection append to warm pages instead of regrowing a fresh copy.
    GCCollectResult result;
    {
        std::lock_guard<GCHeapLock> lock(gc_runtime_mutex());
        std::uint64_t text_freed = 0;
        each_pool([&]<class T>() { sweep_pool_locked<T>(result, text_freed); });
        auto& objects = get_objects();
        std::size_t kept = 0;
        for (GCObject* obj : objects) {
            if (!obj) continue;
            if (obj->marked) {
                obj->marked = 0;
                objects[kept++] = obj;
            } else {
                free_object_locked(obj);
                ++result.freed;
            }
        }
        objects.resize(kept);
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
        result.survivors += objects.size();
        object_count_storage().store(result.survivors, std::memory_order_relaxed);
        string_bytes_after_collection(text_freed);
    }
    s.roots.clear();
    trim(s.roots, 4096);

    result.scanned = marker.scanned();
    result.next_threshold = next_threshold(result.survivors, result.scanned);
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

std::vector<GCObject*> live_objects() {
    std::lock_guard<GCHeapLock> lock(gc_runtime_mutex());
    std::vector<GCObject*> out;
    each_pool([&]<class T>() { list_pool<T>(out); });
    for (GCObject* obj : get_objects())
        if (obj) out.push_back(obj);
    return out;
}

bool is_marked(const GCObject* obj) noexcept {
    switch (obj->kind) {
    case GC_STRING: return GCPoolBlock<GCString>::marked(obj);
    case GC_ARRAY: return GCPoolBlock<GCArray>::marked(obj);
    case GC_DICT: return GCPoolBlock<GCDict>::marked(obj);
    case GC_CLOSURE: return GCPoolBlock<GCClosure>::marked(obj);
    case GC_UPVALUE: return GCPoolBlock<GCUpvalue>::marked(obj);
    case GC_INSTANCE: return GCPoolBlock<GCInstance>::marked(obj);
    default: return obj->marked != 0;
    }
}

void clear_marks() noexcept {
    std::lock_guard<GCHeapLock> lock(gc_runtime_mutex());
    each_pool([]<class T>() { clear_pool_marks<T>(); });
    for (GCObject* obj : get_objects())
        if (obj) obj->marked = 0;
}

void shutdown() {
    std::lock_guard<GCHeapLock> lock(gc_runtime_mutex());
    auto& objects = get_objects();
    for (GCObject* obj : objects)
        if (obj) free_object_locked(obj);
    std::vector<GCObject*>().swap(objects);
    each_pool([]<class T>() { release_pool<T>(); });
    object_count_storage().store(0, std::memory_order_relaxed);
    reset_string_bytes();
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
