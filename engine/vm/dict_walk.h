// Dictionary reads without the hashing a plain lookup costs, for the two
// shapes that dominate number-keyed and walked dictionaries.
//
// A walk (`for k, v in d`) takes each key from the key array made at the
// loop's start, in the dictionary's own order, and reads that key's value
// at once. DictWalkMemo follows the same order with an iterator, so each of
// those reads finds its entry by one text compare. It holds while the
// dictionary keeps its stamp (nothing dropped, so the node it points at
// lives, vm/dict_entries.h) and only for the key that node holds; any other
// read, or a walk the body changed, takes the lookup as before.
//
// A number key is looked up by its text written on the stack, so a key
// already present costs no string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vm/objects.h"
#include "vm/value.h"

namespace zevo::vm {

struct DictWalkMemo {
    const GCDict* dict = nullptr;
    std::uint64_t stamp = 0;
    DictEntriesMap::iterator next{};

    void start(GCDict* d) noexcept {
        dict = d;
        stamp = d->entries.stamp();
        next = d->entries.begin();
    }

    // The entry of key when it is the one the walk reaches next; the walk
    // then moves on.
    DictEntriesMap::value_type* take(GCDict* d, std::string_view key) noexcept {
        if (d != dict || stamp != d->entries.stamp() || next == d->entries.end()) return nullptr;
        if (!DictKeyEqual{}(next->first, key)) return nullptr;
        DictEntriesMap::value_type* entry = &*next;
        ++next;
        return entry;
    }
};

// The text a number key stands for, in buf (kNumberTextBytes long).
inline std::string_view number_key_text(char* buf, double x) noexcept {
    return std::string_view(buf, zevo_format_number(buf, x));
}

inline Value dict_get_number(const GCDict* dict, double x) {
    char buf[kNumberTextBytes];
    const auto it = dict->entries.find(number_key_text(buf, x));
    return it == dict->entries.end() ? Value::nil() : it->second;
}

inline void dict_set_number(GCDict* dict, double x, Value value) {
    char buf[kNumberTextBytes];
    const std::string_view key = number_key_text(buf, x);
    const auto it = dict->entries.find(key);
    if (it != dict->entries.end()) {
        it->second = value;
        return;
    }
    dict->entries.emplace(std::string(key), value);
}

}  // namespace zevo::vm
