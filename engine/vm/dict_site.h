// A field site's memory of the dictionaries it read or wrote (`d.key`):
// for each, where the key's value lives, valid while the dictionary's
// entries keep the stamp they had then (vm/dict_entries.h). A hit reads or
// writes the value with no hashing; a miss looks the key up and takes the
// oldest of the few ways.
#pragma once

#include <cstdint>
#include <string>

#include "vm/objects.h"

namespace zevo::vm {

struct DictSite {
    static constexpr int kWays = 4;
    const GCDict* dict[kWays] = {};
    std::uint64_t stamp[kWays] = {};
    Value* slot[kWays] = {};
    std::uint32_t next = 0;
    std::string key;

    Value* find(const GCDict* d) const noexcept {
        const std::uint64_t s = d->entries.stamp();
        for (int w = 0; w < kWays; ++w)
            if (dict[w] == d && stamp[w] == s) return slot[w];
        return nullptr;
    }
    void remember(const GCDict* d, Value* value) noexcept {
        dict[next] = d;
        stamp[next] = d->entries.stamp();
        slot[next] = value;
        next = (next + 1) % kWays;
    }
};

}  // namespace zevo::vm
