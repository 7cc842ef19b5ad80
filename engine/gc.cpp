#include "gc.h"

#include <algorithm>

#include "stdlib/tensor/tensor_memory.h"

namespace {

// Buffers a collection reuses so a steady-state collection allocates
// nothing. Collections run only on the script thread, one at a time.
struct CollectorScratch {
    GCMarker marker;
    std::vector<GCObject*> survivors;  // the sweep's new list
    std::vector<GCObject*> roots;      // copy of the native-root registry
};

CollectorScratch& scratch() {
    static CollectorScratch s;
    return s;
}

// With the heap mutex held. A switch on the kind instead of a virtual call:
// every class is final, so each delete is a direct destructor call.
void free_object_locked(GCObject* obj) noexcept {
    switch (obj->kind) {
    case GC_STRING: {
        auto* str = static_cast<GCString*>(obj);
        str->~GCString();
        GC::return_string_slot_locked(str);
        break;
    }
    case GC_ARRAY: delete static_cast<GCArray*>(obj); break;
    case GC_DICT: delete static_cast<GCDict*>(obj); break;
    case GC_CLOSURE: delete static_cast<GCClosure*>(obj); break;
    case GC_UPVALUE: delete static_cast<GCUpvalue*>(obj); break;
    case GC_INSTANCE: {
        auto* inst = static_cast<GCInstance*>(obj);
        inst->~GCInstance();
        GC::return_instance_slot_locked(inst);
        break;
    }
    case GC_TENSOR: delete static_cast<GCTensor*>(obj); break;
    default: delete obj; break;
    }
}

// After a failed collection no flag may stay set.
void clear_all_marks() {
    std::lock_guard<std::mutex> lock(gc_runtime_mutex());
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

std::vector<GCInstanceBlock*>& instance_blocks() {
    static std::vector<GCInstanceBlock*> blocks;
    return blocks;
}

GCInstanceSlot*& instance_free_list() {
    static GCInstanceSlot* head = nullptr;
    return head;
}

void replenish_instance_pool() {
    auto* block = new GCInstanceBlock;
    try {
        instance_blocks().push_back(block);
    } catch (...) {
        delete block;
        throw;
    }
    GCInstanceSlot*& head = instance_free_list();
    block->slots[0].next = head;
    for (std::size_t i = 1; i < GCInstanceBlock::kSlots; ++i) block->slots[i].next = &block->slots[i - 1];
    head = &block->slots[GCInstanceBlock::kSlots - 1];
}

void* take_instance_slot_locked() {
    GCInstanceSlot*& head = instance_free_list();
    if (!head) replenish_instance_pool();
    GCInstanceSlot* slot = head;
    head = slot->next;
    return slot;
}

void return_instance_slot_locked(void* slot) noexcept {
    GCInstanceSlot*& head = instance_free_list();
    auto* s = static_cast<GCInstanceSlot*>(slot);
    s->next = head;
    head = s;
}

namespace {

GCStringSlot*& string_free_list() {
    static GCStringSlot* head = nullptr;
    return head;
}

}  // namespace

std::vector<GCStringBlock*>& string_blocks() {
    static std::vector<GCStringBlock*> blocks;
    return blocks;
}

void* take_string_slot_locked() {
    GCStringSlot*& head = string_free_list();
    if (!head) {
        auto* block = new GCStringBlock;
        try {
            string_blocks().push_back(block);
        } catch (...) {
            delete block;
            throw;
        }
        block->slots[0].next = head;
        for (std::size_t i = 1; i < GCStringBlock::kSlots; ++i) block->slots[i].next = &block->slots[i - 1];
        head = &block->slots[GCStringBlock::kSlots - 1];
    }
    GCStringSlot* slot = head;
    head = slot->next;
    return slot;
}

void return_string_slot_locked(void* slot) noexcept {
    GCStringSlot*& head = string_free_list();
    auto* s = static_cast<GCStringSlot*>(slot);
    s->next = head;
    head = s;
}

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
            std::lock_guard<std::mutex> lock(gc_runtime_mutex());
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

    // Sweep into the pre-reserved list; survivors keep their order.
    GCCollectResult result;
    {
        std::lock_guard<std::mutex> lock(gc_runtime_mutex());
        auto& objects = get_objects();
        auto& next = s.survivors;
        next.clear();
        try {
            next.reserve(objects.size());
        } catch (...) {
            for (GCObject* obj : objects)
                if (obj) obj->marked = 0;
            throw;
        }
        for (GCObject* obj : objects) {
            if (!obj) continue;
            if (obj->marked) {
                obj->marked = 0;
                next.push_back(obj);
            } else {
                free_object_locked(obj);
                ++result.freed;
            }
        }
        objects.swap(next);
        next.clear();
        // Don't hold twice the heap's list forever after a big collection.
        trim(next, objects.size() * 4 + 1024);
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
    std::lock_guard<std::mutex> lock(gc_runtime_mutex());
    auto& objects = get_objects();
    for (GCObject* obj : objects)
        if (obj) free_object_locked(obj);
    std::vector<GCObject*>().swap(objects);
    object_count_storage().store(0, std::memory_order_relaxed);
    for (GCInstanceBlock* block : instance_blocks()) delete block;
    std::vector<GCInstanceBlock*>().swap(instance_blocks());
    instance_free_list() = nullptr;
    for (GCStringBlock* block : string_blocks()) delete block;
    std::vector<GCStringBlock*>().swap(string_blocks());
    string_free_list() = nullptr;
    CollectorScratch& s = scratch();
    s.marker.release_memory();
    std::vector<GCObject*>().swap(s.survivors);
    std::vector<GCObject*>().swap(s.roots);
}

}  // namespace GC

GCNativeRoot::GCNativeRoot(GCObject* object) : obj(object) {
    if (!obj) return;
    std::lock_guard<std::mutex> lock(gc_runtime_mutex());
    gc_native_roots_registry().push_back(obj);
}

GCNativeRoot::~GCNativeRoot() {
    if (!obj) return;
    std::lock_guard<std::mutex> lock(gc_runtime_mutex());
    auto& roots = gc_native_roots_registry();
    for (auto it = roots.end(); it != roots.begin();) {
        --it;
        if (*it == obj) {
            roots.erase(it);
            return;
        }
    }
}
