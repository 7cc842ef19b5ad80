// Dictionary walks and reads without the hashing a plain lookup costs, for
// the two shapes that dominate number-keyed and walked dictionaries.
//
// A walk (`for k, v in d`) takes each key from the key array made at the
// loop's start, in the dictionary's own order, and reads that key's value
// at once. DictWalkMemo follows the same order with an iterator, so each of
// those reads finds its entry by one text compare. It holds while the
// dictionary keeps its stamp (nothing dropped, so the node it points at
// lives, vm/dict_entries.h) and only for the key that node holds; any other
// read, or a walk the body changed, takes the lookup as before. A walk
// whose body cannot change the dictionary makes no key array at all
// (LazyDictWalks below).
//
// A number key is looked up by its text written on the stack, so a key
// already present costs no string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bytecode/chunk.h"
#include "vm/gc.h"
#include "vm/objects.h"
#include "vm/value.h"

namespace zevo::vm {

// The next entry into the cache while the loop body runs: a walk visits
// entries in hash order, scattered over memory, and each one is a miss that
// the body's own work can hide. An entry may straddle two lines, so both
// ends are fetched.
inline void prefetch_entry(const DictEntries::value_type* entry) noexcept {
    const char* slot = reinterpret_cast<const char*>(entry);
    __builtin_prefetch(slot);
    __builtin_prefetch(slot + sizeof(DictEntries::Slot) - 1);
}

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
        if (next != d->entries.end()) prefetch_entry(&*next);
        return entry;
    }

    // The walk reads entry next (a lazy walk's step just took it).
    void expect(GCDict* d, DictEntriesMap::iterator entry) noexcept {
        dict = d;
        stamp = d->entries.stamp();
        next = entry;
    }
};

// A walk whose loop body can neither change a dictionary nor run code of
// its own (lazy_walk_loop decides) takes its keys from the dictionary one
// step at a time, in the same order, instead of making them all as new
// strings up front: nothing can tell the two apart, and the walk then
// visits each entry once instead of twice. DICT_KEYS puts an empty array
// in the key register; the loop's FOREACH_NEXT finds its walk here by
// that array. A walk's body runs no call, so the walks in progress are
// those of the running frame whose loop holds the instruction running;
// any other slot is one a loop left by `break` or an error, free again.
struct LazyDictWalk {
    std::uint32_t loop = 0;     // the FOREACH_NEXT; 0 when the slot is free
    std::uint32_t exit = 0;     // the loop's exit
    std::uint16_t dict_reg = 0;  // the register holding the dictionary
    std::uint16_t value_reg = 0;  // the value's, when no key string is made
    bool key_read = true;
    const Value* regs = nullptr;
    std::uint64_t keys_bits = 0;  // the stand-in key array
    GCDict* dict = nullptr;
    std::uint64_t stamp = 0;
    std::size_t size = 0;
    std::size_t taken = 0;
    DictEntriesMap::iterator next{};
};

struct LazyDictWalks {
    static constexpr int kSlots = 4;
    LazyDictWalk slots[kSlots];
    int used = 0;  // slots not free: walks in progress, or left

    // A slot for the walk of dict by the loop at `loop` (exit `exit`) of
    // the frame with registers regs, whose DICT_KEYS at `at` starts it;
    // null when every slot holds a walk in progress. The caller sets the
    // key array.
    LazyDictWalk* start(std::uint32_t at, std::uint32_t loop, std::uint32_t exit, std::uint16_t dict_reg,
                        std::uint16_t value_reg, bool key_read, const Value* regs, GCDict* dict) noexcept {
        LazyDictWalk* spare = nullptr;
        for (LazyDictWalk& w : slots) {
            if (w.loop != 0 && (w.regs != regs || at <= w.loop || at >= w.exit)) release(w);
            if (w.loop == 0 && !spare) spare = &w;
        }
        if (!spare) return nullptr;
        *spare = {loop,  exit, dict_reg, value_reg, key_read, regs, 0, dict, dict->entries.stamp(), dict->entries.size(),
                  0,     dict->entries.begin()};
        ++used;
        return spare;
    }
    void release(LazyDictWalk& w) noexcept {
        if (w.loop != 0) --used;
        w.loop = 0;
    }
    LazyDictWalk* find(std::uint32_t loop, const Value* regs, Value keys) noexcept {
        if (!keys.is_arr()) return nullptr;
        for (LazyDictWalk& w : slots)
            if (w.loop == loop && w.regs == regs && w.keys_bits == keys.bits) return &w;
        return nullptr;
    }
};

// Whether the two-variable loop whose DICT_KEYS is at `at` may walk lazily:
// the index of its FOREACH_NEXT when so (0 when not), and whether its body
// reads the key.
struct LazyWalkLoop {
    std::uint32_t loop = 0;
    bool key_read = false;
};
LazyWalkLoop lazy_walk_loop(const JitInst* code, std::size_t size, std::size_t at) noexcept;

// A string holding a dictionary key's text.
inline Value key_string(const std::string& key) {
    GC::test_allocation(key.size());
    GCString* str = key.size() <= kShortStringBytes ? GC::allocate<GCString>(GCString::Short{}, key.data(), key.size())
                                                     : GC::allocate<GCString>(key.data(), key.size());
    GC::note_string_bytes(key.size());
    return Value::object(str);
}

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
    // A whole number's text (up to 15 digits) fits a string's inline room,
    // so the key costs no allocation, and it is hashed and looked up once.
    dict->entries.insert_or_assign(std::string(number_key_text(buf, x)), value);
}

}  // namespace zevo::vm
