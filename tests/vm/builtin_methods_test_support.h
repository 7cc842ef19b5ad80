// Helpers of the built-in method tests: describe values compactly in tables,
// build them on the heap, call a method and show results with strings
// quoted, so the text 1 and the number 1 read differently.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "vm/objects.h"
#include "vm/vm.h"
#include "vm/vm_test_support.h"

namespace zevo_methods_test {

// A value to build: a number, a string, nil, true or an array of these.
struct V {
    enum Kind { Num, Str, Nil, True, Arr } kind = Nil;
    double num = 0;
    const char* str = nullptr;
    std::vector<V> items;

    V() = default;
    V(double d) : kind(Num), num(d) {}
    V(int i) : kind(Num), num(i) {}
    V(const char* s) : kind(Str), str(s) {}

    Value make() const {
        switch (kind) {
        case Num: return Value::number(num);
        case Str: return Value(str);
        case True: return Value::boolean(true);
        case Arr: {
            GCArray* a = GC::allocate<GCArray>();
            for (const V& item : items) a->elements.push_back(item.make());
            return Value::object(a);
        }
        default: return Value::nil();
        }
    }
};

inline V nil_v() { return V(); }
inline V true_v() {
    V v;
    v.kind = V::True;
    return v;
}
inline V list(std::vector<V> items) {
    V v;
    v.kind = V::Arr;
    v.items = std::move(items);
    return v;
}

// Display text with strings quoted: what the element of an array shows.
inline std::string show(Value v) {
    GCArray* holder = GC::allocate<GCArray>();
    holder->elements.push_back(v);
    const std::string text = Value::object(holder).to_str();
    return text.substr(1, text.size() - 2);
}

struct Outcome {
    bool handled = false;
    Value result;
};

inline Outcome call_method(JitVM& vm, Value receiver, const std::string& name, std::vector<Value> args, int line = 1) {
    Outcome o;
    o.result = Value::from_bits(0x7ffc0000000000ffull);  // a marker no method produces
    o.handled = vm.dispatch_builtin_method(receiver, name, args.data(), static_cast<int>(args.size()), line, o.result);
    return o;
}

inline std::vector<Value> make_all(const std::vector<V>& described) {
    std::vector<Value> out;
    for (const V& v : described) out.push_back(v.make());
    return out;
}

}  // namespace zevo_methods_test
