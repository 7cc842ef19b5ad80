// Built-in methods of arrays. Methods that call back into script code keep
// the receiver and the array they are filling rooted, since any callback may
// collect, and re-read the receiver's storage after every call, since a
// callback may grow or shrink it.

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "vm/gc.h"
#include "vm/builtin_methods_internal.h"

namespace BuiltinMethods {
namespace {

// Serves one method call on an array: array_method switches on the id, handles short methods in
// place and passes longer ones to the helpers above it. Methods that change the array work on the
// receiver's own storage and return the receiver or the element taken out, while map, filter,
// slice, concat and flat fill a fresh array from new_array. Callbacks go through call_callable and
// may change the receiver midway, so those methods root what they still need first and index the
// storage afresh on each step.
Value new_array() { return Value::object(GC::allocate<GCArray>()); }

// Visits the elements that exist when the method starts, stopping early if
// a callback shortened the array. Returns false to stop.
template <class Visit>
void visit_elements(GCArray* array, Visit&& visit) {
    const std::size_t n = array->elements.size();
    // Both bounds matter: n keeps elements pushed by a callback from being visited, and the live
    // size keeps the index valid after a removal. With three elements, a callback that pops one
    // each time is called twice: the size is 1 when i reaches 2.
    for (std::size_t i = 0; i < n && i < array->elements.size(); ++i)
        if (!visit(array->elements[i])) return;
}

Value map_or_filter(const MethodCall& call, GCArray* array, bool filter) {
    Value out = new_array();
    // Without a callback the result is an empty array, not a copy of the receiver.
    if (!call.has(0)) return out;
    GCNativeRoot keep_receiver(call.receiver);
    GCNativeRoot keep_out(out);
    const Value callback = call.args[0];
    GCArray* dest = out.as_array();
    std::vector<Value> argv(1);
    visit_elements(array, [&](Value element) {
        argv[0] = element;
        // filter keeps the element after the call, when the callback may
        // have removed it from the receiver.
        GCNativeRoot keep_element(filter ? element : Value::nil());
        const Value r = call.vm.call_callable(callback, argv, call.line);
        // The results so far are reachable only through the new array, which is why it is rooted
        // before the first call.
        if (!filter) dest->elements.push_back(r);
        else if (r.truthy()) dest->elements.push_back(element);
        return true;
    });
    return out;
}

Value reduce(const MethodCall& call, GCArray* array) {
    auto& elements = array->elements;
    // Without a callback the first element is the answer, or nil for an empty array.
    if (!call.has(0)) return elements.empty() ? Value::nil() : elements[0];
    GCNativeRoot keep_receiver(call.receiver);
    const Value callback = call.args[0];
    Value acc;
    std::size_t i = 0;
    if (call.has(1)) {
        acc = call.args[1];
    } else {
        // The first element seeds the accumulator and the loop starts at the second. Adding up [1,
        // 2, 3] goes 1, 3, 6; [5] gives 5 and [] gives nil, both without a call.
        acc = elements.empty() ? Value::nil() : elements[0];
        i = 1;
    }
    std::vector<Value> argv(2);
    // The count is read again before each step.
    for (; i < elements.size(); ++i) {
        argv[0] = acc;
        // Unlike in visit_elements there is no fixed count, so an element the callback pushes is
        // folded in too.
        argv[1] = elements[i];
        acc = call.vm.call_callable(callback, argv, call.line);
    }
    return acc;
}

Value slice(const MethodCall& call, const ArrayElements& elements) {
    const std::int64_t n = static_cast<std::int64_t>(elements.size());
    std::int64_t start = call.has(0) ? arg_int(call.args[0]) : 0;
    std::int64_t end = call.has(1) ? arg_int(call.args[1]) : n;
    // Negative positions count from the end: with five elements, slice(-2) becomes 3 to 5 and
    // slice(1, -1) becomes 1 to 4, the end being exclusive.
    if (start < 0) start += n;
    if (end < 0) end += n;
    start = std::clamp<std::int64_t>(start, 0, n);
    if (end > n) end = n;
    // An end that is still negative needs no clamp of its own, because start is at least 0 by now
    // and end is raised to it. This leaves 0 <= start <= end <= n, which the iterator arithmetic
    // below relies on.
    if (end < start) end = start;
    Value out = new_array();
    out.as_array()->elements.assign(elements.begin() + start, elements.begin() + end);
    return out;
}

Value join(const MethodCall& call, const ArrayElements& elements) {
    std::string scratch;
    const std::string* sep = nullptr;
    // The pointer may refer to scratch, so scratch has to live until the loop is done. With no
    // argument it stays null and the texts run together.
    if (call.has(0)) sep = &arg_text(call.args[0], scratch);
    std::string out;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i && sep) out += *sep;
        elements[i].append_to(out);
    }
    return Value::string(std::move(out));
}

// Every non-array value reachable through nested arrays, in order. Walks
// with an explicit stack, and an array that is already being walked (one
// that contains itself, directly or deeper) is skipped rather than entered
// again, so self-containing arrays end.
Value flat(GCArray* root) {
    Value out = new_array();
    auto& dest = out.as_array()->elements;
    struct Level {
        const GCArray* array;
        std::size_t next;
    };
    // The path runs from the root to the array being walked; each level remembers the next element
    // to read, so a parent resumes where it left off.
    std::vector<Level> path{{root, 0}};
    // Past a few levels the on-path test switches from a scan to a set.
    constexpr std::size_t kScanDepth = 16;
    std::unordered_set<const GCArray*> on_path;
    auto is_on_path = [&](const GCArray* a) {
        if (path.size() <= kScanDepth) {
            for (const Level& l : path)
                if (l.array == a) return true;
            return false;
        }
        // The set is filled from the whole path at the first test beyond 16 levels. From then on
        // each push and pop below updates it, so it still matches the path if the walk rises to
        // the scan range and descends again.
        if (on_path.empty())
            for (const Level& l : path) on_path.insert(l.array);
        return on_path.count(a) != 0;
    };
    while (!path.empty()) {
        Level& top = path.back();
        if (top.next == top.array->elements.size()) {
            if (!on_path.empty()) on_path.erase(top.array);
            path.pop_back();
            continue;
        }
        // The index advances before anything is pushed, because growing the path can move its
        // levels and leave top dangling.
        const Value v = top.array->elements[top.next++];
        if (!v.is_arr()) {
            dest.push_back(v);
            continue;
        }
        const GCArray* inner = v.as_array();
        // Only arrays on the current path are skipped. With a = [1], flattening [a, a] gives 1, 1,
        // while b = [1, b, 2] gives 1, 2.
        if (is_on_path(inner)) continue;
        path.push_back({inner, 0});
        if (!on_path.empty()) on_path.insert(inner);
    }
    return out;
}

std::int64_t index_of(const ArrayElements& elements, Value needle) {
    // The first match wins: looking for 7 in [4, 7, 7] gives 1.
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (elements[i].eq(needle)) return static_cast<std::int64_t>(i);
    return -1;
}

}  // namespace

bool array_method(MethodId id, const MethodCall& call, Value& result) {
    GCArray* array = call.receiver.as_array();
    // This refers to the container, not to its items, so it stays usable when a push or insert
    // moves the storage.
    auto& elements = array->elements;
    switch (id) {
    case MethodId::Len:
        result = Value::number(static_cast<double>(elements.size()));
        return true;
    case MethodId::Push:
        // Only the first argument is added: push(1, 2) appends 1. Returning the receiver lets
        // calls be chained.
        if (call.has(0)) elements.push_back(call.args[0]);
        result = call.receiver;
        return true;
    case MethodId::Pop:
        if (elements.empty()) {
            result = Value::nil();
        } else {
            // The element is copied out first, since pop_back ends the life of what back() refers
            // to.
            result = elements.back();
            elements.pop_back();
        }
        return true;
    case MethodId::Shift:
        if (elements.empty()) {
            result = Value::nil();
        } else {
            result = elements.front();
            elements.erase(elements.begin());
        }
        return true;
    case MethodId::Unshift:
        if (call.has(0)) elements.insert(elements.begin(), call.args[0]);
        result = call.receiver;
        return true;
    case MethodId::Includes:
    case MethodId::Contains:
        // With no argument the answer is false, and index_of below likewise gives -1.
        result = Value::boolean(call.has(0) && index_of(elements, call.args[0]) >= 0);
        return true;
    case MethodId::IndexOf:
        result = Value::number(call.has(0) ? static_cast<double>(index_of(elements, call.args[0])) : -1.0);
        return true;
    case MethodId::Map:
    case MethodId::Filter:
        result = map_or_filter(call, array, id == MethodId::Filter);
        return true;
    case MethodId::Reduce:
        result = reduce(call, array);
        return true;
    case MethodId::Each:
        if (call.has(0)) {
            GCNativeRoot keep_receiver(call.receiver);
            const Value callback = call.args[0];
            std::vector<Value> argv(1);
            visit_elements(array, [&](Value element) {
                argv[0] = element;
                call.vm.call_callable(callback, argv, call.line);
                return true;
            });
        }
        result = call.receiver;
        return true;
    case MethodId::Find: {
        // Stays nil when nothing matches, so a matching element that is itself nil looks the same
        // to the script.
        Value found = Value::nil();
        if (call.has(0)) {
            GCNativeRoot keep_receiver(call.receiver);
            const Value callback = call.args[0];
            std::vector<Value> argv(1);
            visit_elements(array, [&](Value element) {
                argv[0] = element;
                // The hit is returned after the call, which may have removed
                // it from the receiver.
                GCNativeRoot keep_element(element);
                // True tells visit_elements to go on; false ends the walk at the first hit.
                if (!call.vm.call_callable(callback, argv, call.line).truthy()) return true;
                found = element;
                return false;
            });
        }
        result = found;
        return true;
    }
    case MethodId::Reverse:
        std::reverse(elements.begin(), elements.end());
        result = call.receiver;
        return true;
    case MethodId::Sort:
        // A missing comparator is passed as nil, which is not a closure, so sort_array uses the
        // default order.
        sort_array(call.vm, array, call.has(0) ? call.args[0] : Value::nil(), call.line);
        result = call.receiver;
        return true;
    case MethodId::Join:
        result = join(call, elements);
        return true;
    case MethodId::Slice:
        result = slice(call, elements);
        return true;
    case MethodId::Concat: {
        Value out = new_array();
        auto& dest = out.as_array()->elements;
        // An argument that is not an array is ignored, which makes the result a plain copy.
        // Passing the receiver itself works, as both sources are only read: [1, 2] gives [1, 2, 1,
        // 2].
        const ArrayElements* more = call.has(0) && call.args[0].is_arr() ? &call.args[0].as_array()->elements : nullptr;
        dest.reserve(elements.size() + (more ? more->size() : 0));
        dest.insert(dest.end(), elements.begin(), elements.end());
        if (more) dest.insert(dest.end(), more->begin(), more->end());
        result = out;
        return true;
    }
    case MethodId::Flat:
        result = flat(array);
        return true;
    default:
        // The id belongs to another receiver kind, such as Upper or Keys; result has not been
        // written.
        return false;
    }
}

}  // namespace BuiltinMethods
