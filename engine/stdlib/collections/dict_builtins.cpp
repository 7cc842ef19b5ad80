// Dictionary builtins: keys, values and items in byte order of the keys,
// merging, and copies with only some keys or without some keys.

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/collections/collection_builtins.h"
#include "stdlib/core/checkers.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"
#include "vm/message_value.h"

namespace ZevoStd {

namespace {

// The two numbers are the least and most arguments, with -1 for no upper limit. b_dict_pick and
// b_dict_omit read args[1] without looking at argc, so their 2, 2 must stay in step with that. The
// first three rows give no numbers; their functions check the count through one_dict.
constexpr BuiltinEntry kEntries[] = {
    named<"dict_keys", b_dict_keys>("dict_keys(dict)",
        "Returns the keys of a dictionary."),
    named<"dict_values", b_dict_values>("dict_values(dict)",
        "Returns the values of a dictionary in key order."),
    named<"dict_items", b_dict_items>("dict_items(dict)",
        "Returns the key and value pairs of a dictionary."),
    named<"dict_merge", b_dict_merge, 1, -1>("dict_merge(dict, ...)",
        "Merges dictionaries into a new one, later values winning."),
    named<"dict_pick", b_dict_pick, 2, 2>("dict_pick(dict, keys)",
        "Returns a new dictionary with only the listed keys."),
    named<"dict_omit", b_dict_omit, 2, 2>("dict_omit(dict, keys)",
        "Returns a new dictionary without the listed keys."),
};

using Entry = std::pair<const std::string, Value>;

// The entries of d in byte order of their keys (keys are unique, so the
// order has no ties).
std::vector<const Entry*> sorted_entries(const GCDict* d) {
    // The result points into d's own table, so d must stay alive and unchanged while it is used.
    // Entry must match the table's element type exactly, const key included: otherwise the loop
    // would bind to a temporary copy and the stored address would dangle.
    std::vector<const Entry*> out;
    out.reserve(d->entries.size());
    for (const Entry& e : d->entries) out.push_back(&e);
    // Bytes are compared, not numbers or letters of a language: "10" comes before "9", and "Z"
    // before "a".
    std::sort(out.begin(), out.end(), [](const Entry* a, const Entry* b) { return a->first < b->first; });
    return out;
}

const GCDict* one_dict(const char* name, const Value* args, int argc, int line) {
    // The count is tested first because the next line reads args[0].
    need_args(name, argc, 1, 1, line);
    return need_dict(name, args[0], 0, line);
}

// Every element of the keys array must be a string before anything is read.
const ArrayElements& key_list(const char* name, const Value& v, int line) {
    // The position is fixed at 1 because both callers take the keys as their second argument. The
    // returned reference is to the script's own array, not a copy, and the full check here is what
    // lets callers use as_string() on each key without testing again.
    const auto& keys = need_arr(name, v, 1, line)->elements;
    for (Value k : keys)
        if (!k.is_str()) throw JitThrow(std::string(name) + "(): keys must be strings, got " + zevo_message_value(k), line);
    return keys;
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> dict_builtin_entries() noexcept { return kEntries; }

Value b_dict_keys(const char* self, const Value* args, int argc, int line) {
    const auto sorted = sorted_entries(one_dict(self, args, argc, line));
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(sorted.size());
    for (const Entry* e : sorted) out->elements.push_back(Value::string(e->first));
    return Value::object(out);
}

// Uses the same order as b_dict_keys, so for an unchanged dictionary value i belongs to key i: {b:
// 2, a: 1} gives keys a, b and values 1, 2.
Value b_dict_values(const char* self, const Value* args, int argc, int line) {
    const auto sorted = sorted_entries(one_dict(self, args, argc, line));
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(sorted.size());
    for (const Entry* e : sorted) out->elements.push_back(e->second);
    return Value::object(out);
}

Value b_dict_items(const char* self, const Value* args, int argc, int line) {
    const auto sorted = sorted_entries(one_dict(self, args, argc, line));
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(sorted.size());
    for (const Entry* e : sorted) {
        GCDict* item = GC::allocate<GCDict>();
        item->entries["key"] = Value::string(e->first);
        item->entries["value"] = e->second;
        out->elements.push_back(Value::object(item));
    }
    return Value::object(out);
}

// Merging is one level deep: a nested dictionary under a repeated key is replaced, not merged. {a:
// 1, b: 2} with {b: 3} gives {a: 1, b: 3}, and the sources are left unchanged.
Value b_dict_merge(const char* self, const Value* args, int argc, int line) {
    GCDict* out = GC::allocate<GCDict>();
    for (int i = 0; i < argc; ++i) {
        const GCDict* d = need_dict(self, args[i], i, line);
        // Entry by entry, even for the first: the result's own table order
        // is that of these insertions, not of a source copied whole.
        for (const Entry& e : d->entries) out->entries.insert_or_assign(e.first, e.second);
    }
    return Value::object(out);
}

Value b_dict_pick(const char* self, const Value* args, int, int line) {
    const GCDict* src = need_dict(self, args[0], 0, line);
    const auto& keys = key_list(self, args[1], line);
    GCDict* out = GC::allocate<GCDict>();
    for (Value k : keys) {
        const std::string& key = k.as_string()->str;
        auto it = src->entries.find(key);
        // A listed key that the source lacks is skipped rather than added as nil, and a key listed
        // twice just stores the same value again.
        if (it != src->entries.end()) out->entries.insert_or_assign(key, it->second);
    }
    return Value::object(out);
}

Value b_dict_omit(const char* self, const Value* args, int, int line) {
    const GCDict* src = need_dict(self, args[0], 0, line);
    const auto& keys = key_list(self, args[1], line);
    // A long key list is indexed once rather than scanned for every entry.
    std::unordered_set<std::string_view> index;
    // With 16 keys or fewer the index stays empty, and `listed` takes that emptiness as its sign
    // to scan the list; from 17 keys on it holds at least one entry. The views point at text owned
    // by the key strings, not by the loop's k.
    if (keys.size() > 16)
        for (Value k : keys) index.insert(k.as_string()->str);
    auto listed = [&](const std::string& key) {
        if (!index.empty()) return index.count(key) != 0;
        return std::any_of(keys.begin(), keys.end(), [&](Value k) { return k.as_string()->str == key; });
    };
    GCDict* out = GC::allocate<GCDict>();
    // Walks the source rather than the key list, so listed keys that the source lacks have no
    // effect, and an empty list copies every entry.
    for (const Entry& e : src->entries)
        if (!listed(e.first)) out->entries.insert_or_assign(e.first, e.second);
    return Value::object(out);
}

}  // namespace ZevoStd
