// Builders of new arrays: flattening, ranges, chunks, zips and repeats.
// Every size a script can ask for is bounded by kCollectionMaxElements.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "vm/gc.h"
#include "stdlib/collections/collection_builtins.h"
#include "stdlib/core/checkers.h"
#include "stdlib/data/json_io.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

[[noreturn]] void too_many(const char* name, int line) {
    throw JitThrow(std::string(name) + "(): too many elements", line);
}

// Shared or cyclic nesting can make a flattened result exponentially larger
// than its input, so the size is counted first, without building anything:
// a count per (array, remaining depth) is kept, and the total saturates just
// past the bound. The count also refuses nesting deeper than the JSON depth
// bound, so building afterwards can fail on neither.
class FlattenCounter {
public:
    explicit FlattenCounter(int line) : line_(line) {}

    std::uint64_t count(const Value& v, std::int64_t depth, int level) {
        if (depth == 0 || !v.is_arr()) return 1;
        if (level >= kJsonMaxDepth) throw JitThrow("array_flatten(): array nested too deeply", line_);
        const GCArray* a = v.as_array();
        if (depth == 1) return a->elements.size();
        const auto key = std::make_pair(a, depth);
        if (auto it = memo_.find(key); it != memo_.end()) return it->second;
        std::uint64_t total = 0;
        for (const Value& e : a->elements) {
            total += count(e, depth - 1, level + 1);
            if (total > kCollectionMaxElements) break;
        }
        total = std::min(total, kCollectionMaxElements + 1);
        memo_.emplace(key, total);
        return total;
    }

private:
    struct KeyHash {
        std::size_t operator()(const std::pair<const GCArray*, std::int64_t>& k) const noexcept {
            return std::hash<const void*>{}(k.first) ^ (static_cast<std::size_t>(k.second) * 0x9e3779b97f4a7c15ull);
        }
    };
    int line_;
    std::unordered_map<std::pair<const GCArray*, std::int64_t>, std::uint64_t, KeyHash> memo_;
};

// Appends without checks: the count has already bounded size and nesting.
void flatten_into(GCArray* out, const Value& v, std::int64_t depth) {
    if (depth == 0 || !v.is_arr()) {
        out->elements.push_back(v);
        return;
    }
    const auto& inner = v.as_array()->elements;
    if (depth == 1) {
        out->elements.insert(out->elements.end(), inner.begin(), inner.end());
        return;
    }
    for (const Value& e : inner) flatten_into(out, e, depth - 1);
}

}  // namespace

Value b_array_flatten(const char* self, const Value* args, int argc, int line) {
    const auto& e = need_arr(self, args[0], 0, line)->elements;
    const std::int64_t depth = argc > 1 ? need_nonnegative_count(self, args[1], 1, line) : 1;
    FlattenCounter counter(line);
    std::uint64_t total = 0;
    for (const Value& v : e) {
        total += counter.count(v, depth, 0);
        if (total > kCollectionMaxElements) too_many(self, line);
    }
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(total);
    for (const Value& v : e) flatten_into(out, v, depth);
    return Value::object(out);
}

// The running value advances by repeated addition, as the count of
// elements is defined by. A range whose estimated length passes the bound,
// or whose step no longer moves the running value, fails at once instead of
// looping or exhausting memory.
Value b_array_range(const char* self, const Value* args, int argc, int line) {
    double start = 0, end = 0, step = 1;
    if (argc == 1) {
        end = need_num(self, args[0], 0, line);
    } else {
        start = need_num(self, args[0], 0, line);
        end = need_num(self, args[1], 1, line);
        if (argc == 3) step = need_num(self, args[2], 2, line);
    }
    if (step == 0) throw JitThrow(std::string(self) + "(): step must not be zero", line);
    const bool up = step > 0;
    auto more = [&](double x) { return up ? x < end : x > end; };
    GCArray* out = GC::allocate<GCArray>();
    if (!more(start)) return Value::object(out);
    const double estimate = (end - start) / step;  // NaN only for a NaN step
    if (estimate == estimate) {
        if (!(estimate <= static_cast<double>(kCollectionMaxElements))) too_many(self, line);
        out->elements.reserve(static_cast<std::size_t>(estimate) + 1);
    }
    auto& e = out->elements;
    for (double x = start; more(x);) {
        if (e.size() >= kCollectionMaxElements) too_many(self, line);
        e.push_back(Value::number(x));
        const double next = x + step;
        if (next == x) too_many(self, line);
        x = next;
    }
    return Value::object(out);
}

Value b_array_chunk(const char* self, const Value* args, int, int line) {
    const auto& e = need_arr(self, args[0], 0, line)->elements;
    const auto size = static_cast<std::uint64_t>(need_positive_count(self, args[1], 1, line));
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve((e.size() + size - 1) / size);
    for (std::size_t i = 0; i < e.size(); i += size) {
        GCArray* piece = GC::allocate<GCArray>();
        const std::size_t n = std::min(size, e.size() - i);
        piece->elements.assign(e.begin() + static_cast<std::ptrdiff_t>(i),
                               e.begin() + static_cast<std::ptrdiff_t>(i + n));
        out->elements.push_back(Value::object(piece));
    }
    return Value::object(out);
}

Value b_array_zip(const char* self, const Value* args, int argc, int line) {
    std::size_t rows = SIZE_MAX;
    for (int i = 0; i < argc; ++i) rows = std::min(rows, need_arr(self, args[i], i, line)->elements.size());
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        GCArray* row = GC::allocate<GCArray>();
        row->elements.reserve(static_cast<std::size_t>(argc));
        for (int i = 0; i < argc; ++i) row->elements.push_back(args[i].as_array()->elements[r]);
        out->elements.push_back(Value::object(row));
    }
    return Value::object(out);
}

Value b_array_repeat(const char* self, const Value* args, int, int line) {
    const std::int64_t count = need_nonnegative_count(self, args[1], 1, line);
    if (static_cast<std::uint64_t>(count) > kCollectionMaxElements) too_many(self, line);
    GCArray* out = GC::allocate<GCArray>();
    out->elements.assign(static_cast<std::size_t>(count), args[0]);
    return Value::object(out);
}

}  // namespace ZevoStd
