/*
 * Routes the mark overrides defined here through one GCMarker pass and hands out an instance's
 * class name.
 */
#include "vm/objects.h"

#include "vm/gc.h"

namespace {

// Marks what one object references, transitively, without recursion.
void mark_referents(GCObject* obj) {
    GCMarker marker;
    marker.push_children(obj);
    marker.drain();
}

}  // namespace

void GCArray::mark() { mark_referents(this); }
void GCDict::mark() { mark_referents(this); }
void GCClosure::mark() { mark_referents(this); }
void GCUpvalue::mark() { mark_referents(this); }
void GCInstance::mark() { mark_referents(this); }

const std::string& GCInstance::type_name() const noexcept {
    // Static, so the returned reference stays valid after the call.
    static const std::string empty;
    return name_ptr ? *name_ptr : empty;
}
