#pragma once
// A membership set under Value::eq (numbers by value, strings by bytes,
// everything else by identity), for de-duplication and the set builtins.
// Small sets are scanned linearly, as the results are defined; past a few
// dozen members a hash index answers the same questions in constant time,
// so large inputs do not turn quadratic.

#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "vm/objects.h"
#include "vm/value.h"

namespace ZevoStd {

struct ValueEqHash {
    std::size_t operator()(Value v) const noexcept {
        if (v.is_num()) {
            double d = v.as_num();
            if (d != d) return std::hash<std::uint64_t>{}(v.bits);  // a NaN equals only its own word
            return std::hash<double>{}(d == 0.0 ? 0.0 : d);
        }
        if (v.is_str()) return std::hash<std::string_view>{}(v.as_string()->str);
        return std::hash<std::uint64_t>{}(v.bits);
    }
};

struct ValueEqual {
    bool operator()(Value a, Value b) const noexcept { return a.eq(b); }
};

class ValueSet {
public:
    ValueSet() = default;
    explicit ValueSet(const ArrayElements& values) {
        for (Value v : values) insert(v);
    }

    bool contains(Value v) const {
        if (!index_.empty()) return index_.count(v) != 0;
        for (Value m : small_)
            if (m.eq(v)) return true;
        return false;
    }

    // True when v was not a member yet.
    bool insert(Value v) {
        if (contains(v)) return false;
        add(v);
        return true;
    }

    bool empty() const noexcept { return small_.empty() && index_.empty(); }

private:
    static constexpr std::size_t kLinearLimit = 32;

    void add(Value v) {
        if (index_.empty() && small_.size() < kLinearLimit) {
            small_.push_back(v);
            return;
        }
        if (index_.empty()) {
            index_.reserve(kLinearLimit * 4);
            index_.insert(small_.begin(), small_.end());
            small_.clear();
        }
        index_.insert(v);
    }

    ArrayElements small_;
    std::unordered_set<Value, ValueEqHash, ValueEqual> index_;
};

// Appends the values of in that out does not hold yet, in order.
inline void append_unique(GCArray* out, ValueSet& seen, const ArrayElements& in) {
    for (Value v : in)
        if (seen.insert(v)) out->elements.push_back(v);
}

}  // namespace ZevoStd
