// A field site's memory of the dictionaries it read or wrote (`d.key`):
// for each, where the key's value lives, valid while the dictionary's
// entries keep the stamp they had then (vm/dict_entries.h). A hit reads or
// writes the value with no hashing; a miss looks the key up and takes the
// older way of the dictionary's set.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "bytecode/chunk.h"
#include "vm/objects.h"

namespace zevo::vm {

// A cache line's multiple in size, so that a site's index is its offset
// by one shift.
struct alignas(64) DictSite {
    // Sets of two ways, chosen by the dictionary's address: dictionaries
    // made together sit in neighbouring pool slots and so in different
    // sets, and a hit compares at most two.
    static constexpr int kSets = 4;
    static constexpr int kWaysPerSet = 2;
    static constexpr int kWays = kSets * kWaysPerSet;
    struct Way {
        const GCDict* dict = nullptr;
        std::uint64_t stamp = 0;
        Value* slot = nullptr;
    };
    Way ways[kWays];
    std::uint8_t next[kSets] = {};
    std::string key;

    // Neighbouring slots differ by the slot size, an odd multiple of its
    // lowest power of two: the address shifted by that power steps by an
    // odd number, so a few neighbours take different sets, as the slot
    // number would give them, with no division.
    static int set_of(const GCDict* d) noexcept {
        constexpr int kShift = std::countr_zero(sizeof(GCDict));
        return static_cast<int>((reinterpret_cast<std::uintptr_t>(d) >> kShift) % kSets) * kWaysPerSet;
    }
    Value* find(const GCDict* d) const noexcept {
        static_assert(kWaysPerSet == 2);
        const std::uint64_t s = d->entries.stamp();
        const Way* w = &ways[set_of(d)];
        if (w[0].dict == d && w[0].stamp == s) return w[0].slot;
        if (w[1].dict == d && w[1].stamp == s) return w[1].slot;
        return nullptr;
    }
    void remember(const GCDict* d, Value* value) noexcept {
        const int first = set_of(d);
        std::uint8_t& turn = next[first / kWaysPerSet];
        Way& w = ways[first + turn];
        turn = static_cast<std::uint8_t>((turn + 1) % kWaysPerSet);
        w = {d, d->entries.stamp(), value};
    }
};
static_assert(sizeof(DictSite) == 256);

}  // namespace zevo::vm
