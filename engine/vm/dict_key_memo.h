// The entries that dictionary reads and writes with a string key reached
// lately, chosen by the key's string object: a loop that reads and writes
// `d[k]` for a few keys held in variables or fields (`log[self.name]`,
// `d[w] is d[w] + 1`) goes straight to each key's value instead of hashing
// it again. An entry holds while its dictionary keeps the stamp it had
// (its nodes stay where they are, vm/dict_entries.h) and only for the key
// text its node holds, so a string object that changed, or was freed and
// reused, finds nothing wrong: the text is compared on every hit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/dict_entries.h"
#include "vm/objects.h"

namespace zevo::vm {

struct DictKeyMemo {
    static constexpr std::size_t kWays = 64;
    struct Way {
        const GCDict* dict = nullptr;
        std::uint64_t stamp = 0;
        DictEntriesMap::value_type* entry = nullptr;
    };
    Way ways[kWays];

    // String objects lie in pool slots of a few 16-byte units, so
    // neighbouring ones fall in different ways.
    static std::size_t way_of(const GCString* key) noexcept {
        return (reinterpret_cast<std::uintptr_t>(key) >> 4) % kWays;
    }
    Value* find(const GCDict* d, const GCString* key) const noexcept {
        const Way& w = ways[way_of(key)];
        if (w.dict != d || w.stamp != d->entries.stamp() || !DictKeyEqual{}(w.entry->first, key->str)) return nullptr;
        return &w.entry->second;
    }
    void remember(const GCDict* d, const GCString* key, DictEntriesMap::value_type* entry) noexcept {
        ways[way_of(key)] = {d, d->entries.stamp(), entry};
    }
};

// A dictionary seen with no module key (`__module`, which makes a
// dictionary a module object whose members come before its methods): it
// still has none while no key was dropped (the stamp holds) and none was
// added (the size holds), so `d.has(k)` on it skips that lookup.
struct PlainDictSeen {
    const GCDict* dict = nullptr;
    std::uint64_t stamp = 0;
    std::size_t size = 0;

    bool holds(const GCDict* d) const noexcept {
        return dict == d && stamp == d->entries.stamp() && size == d->entries.size();
    }
    void see(const GCDict* d) noexcept { *this = {d, d->entries.stamp(), d->entries.size()}; }
};

}  // namespace zevo::vm
