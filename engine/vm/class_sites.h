// What a field or method call site of the loop's copy remembers of classes
// beyond the one its instruction caches: a few more ways, so that a site
// over objects of several classes hits as a site over one does. The
// instruction keeps the newest class; the class it held before moves into
// a way here (the oldest goes), and a class already in a way is updated
// in place, so no class is held twice.
#pragma once

#include <cstdint>

#include "bytecode/chunk.h"

namespace zevo::vm {

inline constexpr int kClassSiteWays = 3;

// A DOT_GET or DOT_SET: the field's slot in each class.
struct FieldClassSite {
    const JitClassInfo* cls[kClassSiteWays] = {};
    std::int32_t slot[kClassSiteWays] = {-1, -1, -1};
    std::uint8_t next = 0;

    // The slot for this class, or -1. The first way is tested inline (a
    // site over two classes), the others by a call that leaves the loop's
    // registers alone.
    std::int32_t find(const JitClassInfo* c) const noexcept { return cls[0] == c ? slot[0] : find_rest(c); }
    [[gnu::noinline]] std::int32_t find_rest(const JitClassInfo* c) const noexcept {
        for (int w = 1; w < kClassSiteWays; ++w)
            if (cls[w] == c) return slot[w];
        return -1;
    }
    // Before the slow path relearns the instruction's class: keep it here.
    [[gnu::noinline]] void demote(const JitClassInfo* c, std::int32_t s) noexcept {
        if (!c) return;
        int w = 0;
        while (w < kClassSiteWays && cls[w] != c) ++w;
        if (w == kClassSiteWays) {
            w = next;
            next = static_cast<std::uint8_t>((next + 1) % kClassSiteWays);
        }
        cls[w] = c;
        slot[w] = s;
    }
};

// A METHOD_CALL: what the method resolved to in each class.
struct MethodClassSite {
    struct Way {
        const JitClassInfo* cls = nullptr;
        JitMethodInfo* method = nullptr;
        std::int32_t meta = -1;
        JitNativeEntry native = nullptr;
        std::int32_t native_regs = 0;
    };
    Way ways[kClassSiteWays];
    std::uint8_t next = 0;

    const Way* find(const JitClassInfo* c) const noexcept { return ways[0].cls == c ? &ways[0] : find_rest(c); }
    [[gnu::noinline]] const Way* find_rest(const JitClassInfo* c) const noexcept {
        for (int w = 1; w < kClassSiteWays; ++w)
            if (ways[w].cls == c) return &ways[w];
        return nullptr;
    }
    [[gnu::noinline]] void demote(const JitInst& in) noexcept {
        if (!in.ic_class) return;
        int w = 0;
        while (w < kClassSiteWays && ways[w].cls != in.ic_class) ++w;
        if (w == kClassSiteWays) {
            w = next;
            next = static_cast<std::uint8_t>((next + 1) % kClassSiteWays);
        }
        ways[w] = {in.ic_class, in.ic_method, in.ic_slot, in.ic_native, in.ic_native_regs};
    }
};

}  // namespace zevo::vm
