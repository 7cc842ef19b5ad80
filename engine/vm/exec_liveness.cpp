/*
 * Works out, for each instruction of a chunk, which registers may still be read after it. The
 * constructor does the whole job, a backward data-flow pass repeated until nothing changes, and
 * leaves the results in bit sets that pinned and live_after then look up. What an instruction
 * reads and overwrites comes from reads_of and written, and both lean the same way: in doubt a
 * register counts as live. A caller may therefore drop a store when the answer is "not live",
 * while "live" may only mean unknown.
 */
#include "vm/exec_liveness.h"

#include <algorithm>

namespace zevo::vm {

namespace {

// Takes one slot of `s` per non-empty range. reads_of adds at most five: three field reads, then
// two for SUPER_CALL.
void add_range(ExecLiveness::Reads& s, std::uint32_t from, std::int64_t n) {
    if (n <= 0) return;
    s.first[s.ranges] = from;
    s.count[s.ranges] = static_cast<std::uint32_t>(std::min<std::int64_t>(n, ExecLiveness::kTracked));
    ++s.ranges;
}

// Register 70 is bit 6 of word 1. Neither helper checks bounds, so callers keep r below limit_.
void set_bit(std::uint64_t* bits, std::uint32_t r) { bits[r / 64] |= std::uint64_t{1} << (r % 64); }
bool get_bit(const std::uint64_t* bits, std::uint32_t r) { return (bits[r / 64] >> (r % 64)) & 1u; }

}  // namespace

ExecLiveness::Reads ExecLiveness::reads_of(const JitInst& in) noexcept {
    Reads s;
    // A byte that is no opcode counts as reading every register, so nothing before it looks dead.
    if (in.op >= kJitOpCount) {
        s.all = true;
        return s;
    }
    std::uint16_t regs[3];
    for (int k = 0, n = jit_op_field_reads(in, regs); k < n; ++k) add_range(s, regs[k], 1);
    // The run behind a Window field, and the opcodes that read more than
    // their fields say.
    const RegisterRun run = jit_op_counted_run(in);
    switch (in.opcode()) {
    case JitOp::CALL_BUILTIN: add_range(s, in.b, std::max<std::int64_t>(in.aux, 1)); break;  // at least one argument
    case JitOp::SUPER_CALL:
        add_range(s, 0, 1);
        add_range(s, run.first, run.count);
        break;
    case JitOp::NEW_INSTANCE:  // construction runs script code
    case JitOp::DEF_CLASS: s.all = true; break;
    // MAKE_LAMBDA's captures and the registers CLOSE_UPVALS closes are
    // pinned instead.
    default: add_range(s, run.first, run.count); break;
    }
    return s;
}

// The register the instruction surely overwrites, or -1. A missed kill only keeps a register live
// longer, but a false one would hide a later read of the old value, as on FOREACH_NEXT's way out
// of the loop.
std::int32_t ExecLiveness::written(const JitInst& in) noexcept {
    if (in.op >= kJitOpCount) return -1;
    switch (in.opcode()) {
    case JitOp::FOREACH_NEXT:  // writes a only on the way into the body
    case JitOp::NEW_INSTANCE:  // never taken as a kill
        return -1;
    default: return jit_op_field_write(in);
    }
}

bool ExecLiveness::reads(const JitInst& in, std::uint32_t r) noexcept {
    const Reads s = reads_of(in);
    if (s.all) return true;
    for (int k = 0; k < s.ranges; ++k)
        if (r >= s.first[k] && r - s.first[k] < s.count[k]) return true;
    return false;
}


ExecLiveness::ExecLiveness(const JitChunk& chunk, const std::vector<JitInst>& code) {
    const std::size_t n = code.size();
    // As many words as the highest register named needs.
    std::uint32_t highest = 0;
    for (const JitInst& in : code) highest = std::max({highest, std::uint32_t{in.a}, std::uint32_t{in.b}, std::uint32_t{in.c}});
    // With 70 as the highest register this gives 3 words and a limit_ of 192, unless kTracked caps
    // it. Registers from limit_ up are not tracked and are reported live.
    words_ = std::min<std::size_t>(highest / 64 + 2, kTracked / 64);
    limit_ = static_cast<std::uint32_t>(words_ * 64);
    out_.assign(n * words_, 0);
    pinned_.assign(words_, 0);
    std::vector<std::uint64_t> in_bits((n + 1) * words_, 0);  // in_bits[n]: the frame's end
    std::vector<Reads> reads(n);
    std::vector<std::size_t> handlers;
    for (std::size_t i = 0; i < n; ++i) {
        reads[i] = reads_of(code[i]);
        const JitInst& in = code[i];
        if (in.opcode() == JitOp::TRY_BEGIN && in.aux >= 0 && static_cast<std::size_t>(in.aux) < n)
            handlers.push_back(static_cast<std::size_t>(in.aux));
        // A closure can read a captured local when no instruction here names it, so the register
        // stays live throughout.
        if (in.opcode() == JitOp::MAKE_LAMBDA && in.aux >= 0 &&
            static_cast<std::size_t>(in.aux) < chunk.functions.size())
            for (const UpvalueDesc& desc : chunk.functions[static_cast<std::size_t>(in.aux)].upvalues)
                if (desc.is_local && desc.index >= 0 && static_cast<std::uint32_t>(desc.index) < limit_)
                    set_bit(pinned_.data(), static_cast<std::uint32_t>(desc.index));
    }
    // A target outside the code counts as the frame's end, whose live set stays empty.
    auto target_of = [n](std::int64_t t) { return t < 0 || static_cast<std::uint64_t>(t) > n ? n : static_cast<std::size_t>(t); };

    // Iterate to the fixed point; the pinned set grows with the handlers'
    // live-in sets, which every instruction may reach by throwing.
    std::vector<std::uint64_t> next(words_);
    // The sets only grow, so this ends. Going backward settles straight code in one pass; a loop's
    // back edge needs another to carry the head's reads to the jump.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t h : handlers)
            for (std::size_t w = 0; w < words_; ++w) {
                const std::uint64_t merged = pinned_[w] | in_bits[h * words_ + w];
                if (merged != pinned_[w]) {
                    pinned_[w] = merged;
                    changed = true;
                }
            }
        for (std::size_t i = n; i-- > 0;) {
            const JitInst& in = code[i];
            std::uint64_t* out = &out_[i * words_];
            std::size_t succ[2] = {n, n};
            int succs = 0;
            const bool valid = in.op < kJitOpCount;
            if (!valid || jit_op_falls_through(in.opcode())) succ[succs++] = i + 1;
            if (valid && jit_op_branches(in.opcode())) succ[succs++] = target_of(in.aux);
            std::fill(next.begin(), next.end(), 0);
            for (int k = 0; k < succs; ++k)
                for (std::size_t w = 0; w < words_; ++w) next[w] |= in_bits[succ[k] * words_ + w];
            // Stored before this instruction's own reads are added, since live_after asks about
            // what follows it.
            std::copy(next.begin(), next.end(), out);
            // in = (out - written) + read + pinned
            const std::int32_t kill = written(in);
            // The kill comes before the reads: for an ADD with a = b = 3, register 3 is cleared
            // and then set again, so it is live before the instruction.
            if (kill >= 0 && static_cast<std::uint32_t>(kill) < limit_)
                next[static_cast<std::size_t>(kill) / 64] &= ~(std::uint64_t{1} << (kill % 64));
            const Reads& s = reads[i];
            if (s.all) {
                std::fill(next.begin(), next.end(), ~std::uint64_t{0});
            } else {
                for (int k = 0; k < s.ranges; ++k)
                    for (std::uint32_t r = s.first[k], e = std::min(s.first[k] + s.count[k], limit_); r < e; ++r)
                        set_bit(next.data(), r);
            }
            for (std::size_t w = 0; w < words_; ++w) next[w] |= pinned_[w];
            std::uint64_t* in_i = &in_bits[i * words_];
            if (!std::equal(next.begin(), next.end(), in_i)) {
                std::copy(next.begin(), next.end(), in_i);
                changed = true;
            }
        }
    }
}

bool ExecLiveness::pinned(std::uint32_t r) const noexcept { return r >= limit_ || get_bit(pinned_.data(), r); }

// `i` must be an index into the code given to the constructor. The pinned set is consulted as well
// because the out sets lack it where no successor supplies it, as after a return.
bool ExecLiveness::live_after(std::size_t i, std::uint32_t r) const noexcept {
    if (r >= limit_) return true;
    return get_bit(pinned_.data(), r) || get_bit(&out_[i * words_], r);
}

}  // namespace zevo::vm
