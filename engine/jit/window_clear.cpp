// A callee's window is cleared by the callee itself, and only where its
// code could show a register before writing it: most temporaries are
// written before the first call, safepoint or return, and need no store.
#include "jit/window_clear.h"

#include "jit/window_step.h"

#include <algorithm>

namespace {

// Beyond this many bitset words over the range the analysis is skipped.
constexpr std::uint64_t kMaxWords = std::uint64_t{1} << 18;

// What one instruction does to the window, for the analysis: the registers
// it reads and writes, whether it may reach the collector or the VM (a
// call, a safepoint), and where it goes next.
struct Effect {
    std::uint16_t reads[3] = {0, 0, 0};
    int read_count = 0;
    int write = -1;
    bool observes = false;   // every register must be written by now
    bool falls_through = true;
    std::int64_t target = -1;  // a jump's target
    bool known = true;        // control flow the analysis follows
};

Effect effect_of(const JitInst& in, std::uint64_t index) {
    const WindowStep s = window_step_of(in);
    Effect e;
    e.known = s.known;
    e.falls_through = s.falls_through;
    e.target = s.target;
    if (s.shows_window) {
        // The whole window must be written here, so its reads add nothing;
        // a call's result comes after that point.
        e.observes = true;
        return e;
    }
    std::copy(s.reads, s.reads + s.read_count, e.reads);
    e.read_count = s.read_count;
    e.write = s.write;
    // A loop's jump passes the safepoint countdown.
    const JitOp op = in.opcode();
    const bool jump = s.known && jit_op_branches(op);
    if (jump && (in.aux < 0 || static_cast<std::uint64_t>(in.aux) <= index)) e.observes = true;
    return e;
}

}  // namespace

std::vector<std::uint16_t> jit_window_registers_to_clear(const JitChunk& chunk, std::uint64_t begin,
                                                         std::uint64_t end, std::uint32_t nregs,
                                                         const std::vector<std::uint8_t>& written,
                                                         const std::vector<std::uint8_t>* unwritten) {
    const auto filled = [&](std::uint32_t r) { return r < written.size() && written[r] != 0; };
    const auto everything = [&] {
        std::vector<std::uint16_t> all;
        for (std::uint32_t r = 0; r < nregs; ++r)
            if (!filled(r)) all.push_back(static_cast<std::uint16_t>(r));
        return all;
    };
    const std::uint64_t words = (static_cast<std::uint64_t>(nregs) + 63) / 64;
    if (begin >= end || end > chunk.code.size() || nregs == 0 || nregs > 65536 ||
        (end - begin) * words > kMaxWords)
        return everything();
    for (const JitFuncInfo& fn : chunk.functions)
        if (fn.code_start > begin && fn.code_start < end) return everything();
    for (const JitClassInfo& cls : chunk.classes)
        for (const auto& [name, m] : cls.methods)
            if (m.code_start > begin && m.code_start < end) return everything();

    const std::uint64_t n = end - begin;
    std::vector<Effect> effects(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        effects[i] = effect_of(chunk.code[begin + i], begin + i);
        if (!effects[i].known) return everything();
        if (unwritten && i < unwritten->size() && (*unwritten)[i]) effects[i].write = -1;
        const std::int64_t t = effects[i].target;
        if (t >= 0 && (static_cast<std::uint64_t>(t) < begin || static_cast<std::uint64_t>(t) >= end))
            return everything();
        for (int k = 0; k < effects[i].read_count; ++k)
            if (effects[i].reads[k] >= nregs) return everything();
        if (effects[i].write >= static_cast<int>(nregs)) return everything();
    }

    // Must-written registers on entry to each instruction (all ones until
    // an edge reaches it).
    std::vector<std::uint64_t> in(n * words, ~std::uint64_t{0});
    std::vector<std::uint8_t> reached(n, 0);
    const auto row = [&](std::uint64_t i) { return in.data() + i * words; };
    for (std::uint64_t w = 0; w < words; ++w) row(0)[w] = 0;
    for (std::uint32_t r = 0; r < nregs; ++r)
        if (filled(r)) row(0)[r / 64] |= std::uint64_t{1} << (r % 64);
    reached[0] = 1;
    std::vector<std::uint64_t> work{0};
    std::vector<std::uint64_t> out(words);
    std::vector<std::uint8_t> queued(n, 0);
    queued[0] = 1;
    while (!work.empty()) {
        const std::uint64_t i = work.back();
        work.pop_back();
        queued[i] = 0;
        std::copy(row(i), row(i) + words, out.begin());
        if (effects[i].write >= 0) out[effects[i].write / 64] |= std::uint64_t{1} << (effects[i].write % 64);
        const auto flow = [&](std::uint64_t s) {
            bool changed = !reached[s];
            reached[s] = 1;
            for (std::uint64_t w = 0; w < words; ++w) {
                const std::uint64_t meet = row(s)[w] & out[w];
                changed |= meet != row(s)[w];
                row(s)[w] = meet;
            }
            if (changed && !queued[s]) {
                queued[s] = 1;
                work.push_back(s);
            }
        };
        if (effects[i].target >= 0) flow(static_cast<std::uint64_t>(effects[i].target) - begin);
        if (effects[i].falls_through && i + 1 < n) flow(i + 1);
    }

    // Kept without clearing: written at every point that shows the window
    // and before every read.
    std::vector<std::uint64_t> keep(words, ~std::uint64_t{0});
    for (std::uint64_t i = 0; i < n; ++i) {
        if (!reached[i]) continue;
        const Effect& e = effects[i];
        // Falling off the end returns nil: a return, seen after the write.
        const bool leaves = e.falls_through && i + 1 == n;
        if (e.observes || leaves)
            for (std::uint64_t w = 0; w < words; ++w) keep[w] &= row(i)[w];
        for (int k = 0; k < e.read_count; ++k) {
            const std::uint16_t r = e.reads[k];
            if (!(row(i)[r / 64] >> (r % 64) & 1)) keep[r / 64] &= ~(std::uint64_t{1} << (r % 64));
        }
    }
    std::vector<std::uint16_t> clear;
    for (std::uint32_t r = 0; r < nregs; ++r)
        if (!filled(r) && !(keep[r / 64] >> (r % 64) & 1)) clear.push_back(static_cast<std::uint16_t>(r));
    return clear;
}
