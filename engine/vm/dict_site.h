// A field site's memory of the dictionaries it read or wrote (`d.key`):
// for each, where the key's value lives, valid while the dictionary's
// entries keep the stamp they had then (vm/dict_entries.h). A hit reads or
// writes the value with no hashing; a miss looks the key up and takes the
// oldest of the few ways.
#pragma once

#include <cstdint>
#include <string>

#include "bytecode/chunk.h"
#include "vm/objects.h"

namespace zevo::vm {

struct DictSite {
    static constexpr int kWays = 4;
    const GCDict* dict[kWays] = {};
    std::uint64_t stamp[kWays] = {};
    Value* slot[kWays] = {};
    std::uint32_t next = 0;
    std::string key;
    // An instance site's second class (the first lives in the instruction):
    // a method shared by a class and its subclass sees both.
    const JitClassInfo* alt_class = nullptr;
    std::int32_t alt_slot = -1;

    // Before the slow path relearns the instruction's class: keep it here.
    void demote(const JitClassInfo* cls, std::int32_t slot) noexcept {
        if (!cls) return;
        alt_class = cls;
        alt_slot = slot;
    }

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

// A method call site's second class and what it resolved to there; the
// first lives in the instruction, as for a field site.
struct MethodSite {
    const JitClassInfo* cls = nullptr;
    JitMethodInfo* method = nullptr;
    std::int32_t meta = -1;
    JitNativeEntry native = nullptr;
    std::int32_t native_regs = 0;
};

}  // namespace zevo::vm
