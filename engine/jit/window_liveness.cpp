/*
 * Finds which window registers may still be read before they are overwritten, for each instruction
 * of a bytecode range. Each instruction is reduced to its reads, its write and its successors; two
 * queries answer from that for one instruction, and the constructor carries it backward over the
 * range into one bitset row per instruction. Where the code cannot be followed, the answers lean
 * towards "read" and "live", so a caller may keep a value too long but is not told that it is
 * dead.
 */
#include "jit/window_liveness.h"

#include "jit/window_step.h"

#include <algorithm>

namespace {

// Beyond this many bitset words over the range there is no analysis.
constexpr std::uint64_t kMaxWords = std::uint64_t{1} << 18;

// What one instruction reads and writes of the window and where it goes.
struct Use {
    // Half-open, so a count of 0 means no run.
    std::uint32_t first = 0, count = 0;  // a run of registers read
    std::uint16_t single[3] = {0, 0, 0};
    int singles = 0;
    bool all = false;  // may read any register
    int write = -1;
    bool falls_through = true;
    std::int64_t target = -1;
    bool known = true;
};

Use use_of(const JitInst& in) noexcept {
    const WindowStep s = window_step_of(in);
    Use u;
    if (!s.known) {
        u.known = false;
        return u;
    }
    std::copy(s.reads, s.reads + s.read_count, u.single);
    u.singles = s.read_count;
    u.write = s.write;
    u.falls_through = s.falls_through;
    u.target = s.target;
    const JitOp op = in.opcode();
    // A branch with a negative operand is not followed.
    if (jit_op_branches(op)) u.known = in.aux >= 0;
    // What remains shows the window and continues, so its reads may go beyond the single ones; a
    // step that does not continue keeps just those.
    if (!s.shows_window || !s.falls_through) return u;
    // Argument runs wrap as 16-bit indexes; a wrapping one reads anything.
    const auto run = [&u](std::uint32_t first, std::int64_t count) {
        // For example, 10 registers from 65530 would end at 65540, past the last 16-bit index.
        if (count < 0 || first + count > 65536) {
            u.all = true;
            return;
        }
        u.first = first;
        u.count = static_cast<std::uint32_t>(count);
    };
    switch (op) {
    case JitOp::CALL_FUNC:
        if (in.escape_flag)
            u.all = true;
        else
            run(in.c, in.aux);
        break;
    // One register more than aux: b = 5 with aux = 2 reads 5, 6 and 7. Widening first keeps the
    // addition from overflowing.
    case JitOp::METHOD_CALL: run(in.b, static_cast<std::int64_t>(in.aux) + 1); break;
    case JitOp::MAKE_LAMBDA:  // not taken as a write by the store elision
        u.write = -1;
        u.all = true;
        break;
    default: u.all = true; break;  // CLOSE_UPVALS copies what it closes; PRINT, DEF_CLASS
    }
    return u;
}

}  // namespace

bool jit_instruction_reads(const JitInst& in, std::uint32_t r) noexcept {
    const Use u = use_of(in);
    if (!u.known || u.all) return true;
    if (r >= u.first && r < u.first + u.count) return true;
    for (int s = 0; s < u.singles; ++s)
        if (u.single[s] == r) return true;
    return false;
}

// Gives -1 both for no write and for an instruction that is not followed.
int jit_instruction_write(const JitInst& in) noexcept { return use_of(in).write; }

// Each early return skips the last statement, the one that sets valid_, and live_before then
// reports every register as live.
WindowLiveness::WindowLiveness(const JitChunk& chunk, std::uint64_t begin, std::uint64_t end, std::uint32_t nregs)
    : begin_(begin), end_(end), words_((static_cast<std::uint64_t>(nregs) + 63) / 64), nregs_(nregs) {
    // The first test keeps end - begin from wrapping in the last one. With 128 registers a row is
    // 2 words, so at most 131072 instructions are analysed.
    if (begin >= end || end > chunk.code.size() || nregs == 0 || nregs > 65536 || (end - begin) * words_ > kMaxWords)
        return;
    // Nested bodies are not followed.
    for (const JitFuncInfo& fn : chunk.functions)
        if (fn.code_start > begin && fn.code_start < end) return;
    for (const JitClassInfo& cls : chunk.classes)
        for (const auto& [name, m] : cls.methods)
            if (m.code_start > begin && m.code_start < end) return;
    const std::uint64_t n = end - begin;
    std::vector<Use> uses(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        Use& u = uses[i];
        u = use_of(chunk.code[begin + i]);
        if (!u.known) return;
        if (u.target >= 0 && (static_cast<std::uint64_t>(u.target) < begin || static_cast<std::uint64_t>(u.target) >= end))
            return;
        // A larger index would land outside the row when its bit is cleared below; reads past
        // nregs are dropped by `set` instead.
        if (u.write >= static_cast<int>(nregs)) return;
    }
    // Starts with nothing live. Bits are only ever added, so the loop must end.
    live_in_.assign(n * words_, 0);
    std::vector<std::uint64_t> row(words_);
    const auto set = [&](std::uint32_t r) {
        if (r < nregs) row[r / 64] |= std::uint64_t{1} << (r % 64);
    };
    // Backward to a fixpoint: live before i = read by i, or live after i
    // and not written by it.
    for (bool changed = true; changed;) {
        changed = false;
        // Going from the last instruction lets straight-line code settle in one pass; backward
        // jumps may need more.
        for (std::uint64_t k = n; k-- > 0;) {
            const Use& u = uses[k];
            std::fill(row.begin(), row.end(), 0);
            const auto join = [&](std::uint64_t s) {
                const std::uint64_t* from = live_in_.data() + s * words_;
                for (std::uint64_t w = 0; w < words_; ++w) row[w] |= from[w];
            };
            if (u.falls_through && k + 1 < n) join(k + 1);
            if (u.target >= 0) join(static_cast<std::uint64_t>(u.target) - begin);
            // The write is cleared before the reads are set, so an instruction that reads and
            // writes the same register keeps it live before itself.
            if (u.write >= 0) row[u.write / 64] &= ~(std::uint64_t{1} << (u.write % 64));
            if (u.all) {
                for (std::uint32_t r = 0; r < nregs; ++r) set(r);
            } else {
                for (std::uint32_t r = u.first; r < u.first + u.count; ++r) set(r);
                for (int s = 0; s < u.singles; ++s) set(u.single[s]);
            }
            std::uint64_t* to = live_in_.data() + k * words_;
            for (std::uint64_t w = 0; w < words_; ++w) {
                if ((to[w] | row[w]) != to[w]) changed = true;
                to[w] |= row[w];
            }
        }
    }
    valid_ = true;
}

bool WindowLiveness::live_before(std::uint64_t index, std::uint32_t r) const noexcept {
    // Indexes are absolute chunk positions, and anything outside the analysed range or window
    // counts as live.
    if (!valid_ || index < begin_ || index >= end_ || r >= nregs_) return true;
    // With begin 100 and 2 words per row, index 103 and register 70 select word 7, bit 6.
    return (live_in_[(index - begin_) * words_ + r / 64] >> (r % 64) & 1) != 0;
}
