#pragma once
// The header every heap object starts with. Kept apart from the concrete
// classes so that Value can read an object's kind without pulling them in,
// and the interface through which the collector traces and frees the heap
// kinds the library defines (tensors) without knowing their classes.

#include <cstdint>

// Kind numbers are part of the value model (native code and the bytecode
// writer read them), so they are fixed here once.
enum GCKind : int32_t {
    GC_STRING = 0,
    GC_ARRAY = 1,
    GC_DICT = 2,
    GC_CLOSURE = 3,
    GC_UPVALUE = 4,
    GC_INSTANCE = 5,
    GC_TENSOR = 6,
};

class GCObject {
public:
    explicit GCObject(int32_t object_kind) noexcept : kind(object_kind) {}
    virtual ~GCObject() = default;

    // Marks what this object references; never recurses on the machine
    // stack. The collector switches on `kind` for the VM's own kinds and
    // calls this (and frees through the virtual destructor) only for the
    // kinds the library adds, which keep their marks in `marked`. Code that
    // keeps an object's referents alive by hand may call it for any kind.
    virtual void mark() {}

    GCObject(const GCObject&) = delete;
    GCObject& operator=(const GCObject&) = delete;

    const int32_t kind;
    uint8_t marked = 0;  // 0 outside a collection
};
