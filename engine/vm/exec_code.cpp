#include "vm/exec_code.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <string_view>

#include "vm/exec_building.h"
#include "vm/exec_liveness.h"

namespace zevo::vm {

namespace {

// The position of op in one of the target lists, or -1.
template <std::size_t N>
int target_index(const JitOp (&targets)[N], std::uint8_t op) noexcept {
    for (std::size_t i = 0; i < N; ++i)
        if (op == static_cast<std::uint8_t>(targets[i])) return static_cast<int>(i);
    return -1;
}

int shape_index(std::string_view kinds) noexcept {
    int index = 0;
#define ZEVO_EXEC_INDEX(t, name, n, k1, k2, k3) \
    if (kinds == #name) return index;           \
    ++index;
    ZEVO_EXEC_SHAPES(ZEVO_EXEC_INDEX, _)
#undef ZEVO_EXEC_INDEX
    return -1;
}

// The kind letter of a load the fused handlers can perform, or 0; a
// register or global load keeps its index, an immediate its bits.
char mark_load(JitInst& in, const std::vector<Value>& constants) {
    char kind = 'K';
    std::uint64_t source = 0;
    Value immediate = Value::nil();
    switch (in.opcode()) {
    case JitOp::MOVE:
        kind = 'R';
        source = in.b;
        break;
    case JitOp::LOAD_CONST:
        // An index out of range stays a plain instruction, which raises.
        if (in.aux < 0 || static_cast<std::size_t>(in.aux) >= constants.size()) return 0;
        immediate = constants[static_cast<std::size_t>(in.aux)];
        break;
    case JitOp::LOAD_NIL: break;
    case JitOp::LOAD_BOOL: immediate = Value::boolean(in.aux != 0); break;
    case JitOp::LOAD_GLOBAL:
        if (in.aux < 0) return 0;
        kind = 'G';
        source = static_cast<std::uint64_t>(in.aux);
        break;
    default: return 0;
    }
    in.ic_native_regs = static_cast<std::int32_t>(source);
    std::memcpy(&in.ic_method, &immediate.bits, sizeof immediate.bits);
    return kind;
}

// Whether an instruction between an ADD and the next one of its chain
// leaves the chain's string alone when it does not name its register: no
// call, no jump, no other way to reach the register.
bool is_plain_step(const JitInst& in) noexcept {
    if (is_load_op(in.opcode()) || is_binary_op(in.opcode())) return true;
    switch (in.opcode()) {
    case JitOp::NEG:
    case JitOp::LOGICAL_NOT:
    case JitOp::INDEX_GET:
    case JitOp::DOT_GET:
    case JitOp::OP_IN: return true;
    default: return false;
    }
}

// How far back the ADD that starts a chain may be.
constexpr std::size_t kAppendReach = 32;

// Marks the ADDs of `+` chains that may append in place (exec_appends).
// The left operand must come from an ADD on every path (no entry between),
// untouched on the way, and be dead after the operation unless the
// operation overwrites it; an ADD makes a new string whenever its result
// is one, so that string is then held by this register alone.
void mark_appending_adds(const JitChunk& chunk, std::vector<JitInst>& code, const std::vector<std::uint8_t>& entered) {
    std::optional<ExecLiveness> liveness;
    for (std::size_t j = 1; j < code.size(); ++j) {
        JitInst& in = code[j];
        if (in.opcode() != JitOp::ADD || in.b == in.c) continue;
        const std::uint32_t left = in.b;
        bool chained = false;
        for (std::size_t k = j; k-- > 0 && j - k <= kAppendReach;) {
            if (entered[k + 1]) break;
            const JitInst& step = code[k];
            if (ExecLiveness::written(step) == static_cast<std::int32_t>(left)) {
                chained = step.opcode() == JitOp::ADD;
                break;
            }
            if (!is_plain_step(step) || ExecLiveness::reads(step, left)) break;
        }
        if (!chained) continue;
        if (in.a != left) {
            if (!liveness) liveness.emplace(chunk, code);
            if (liveness->live_after(j, left)) continue;
        }
        mark_exec_appends(in);
    }
}

// Whether an instruction that reads a register can keep its value anywhere:
// operators and tests make new values (an appending ADD gives up the
// ownership of what it grows), element reads of a string copy a character,
// and printing only shows.
bool keeps_nothing(const JitInst& in) noexcept {
    if (is_binary_op(in.opcode())) return true;
    switch (in.opcode()) {
    case JitOp::NEG:
    case JitOp::LOGICAL_NOT:
    case JitOp::BIT_NOT:
    case JitOp::JUMP_IF_FALSE:
    case JitOp::JUMP_IF_TRUE:
    case JitOp::INDEX_GET:
    case JitOp::OP_IN:
    case JitOp::PRINT:
    case JitOp::PRINT_NO_NL: return true;
    default: return false;
    }
}

// The innermost function or method holding each instruction, as an index
// into `ranges` (its code [begin, end)); the last range is the whole chunk,
// for top-level code. Innermost is shortest, the first listed among equals;
// a range that is not inside the code holds nothing. Each instruction is
// given its range once, shortest ranges first, so this is linear.
struct FrameMap {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::vector<std::uint32_t> of;
};

FrameMap innermost_frames(const JitChunk& chunk, std::size_t n) {
    FrameMap map;
    auto add = [&](std::uint64_t from, std::uint64_t to) {
        if (from < to && to <= n && to - from < n)
            map.ranges.emplace_back(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    };
    for (const JitFuncInfo& fn : chunk.functions) add(fn.code_start, fn.code_end);
    for (const JitClassInfo& cls : chunk.classes)
        for (const auto& kv : cls.methods) add(kv.second.code_start, kv.second.code_end);
    std::stable_sort(map.ranges.begin(), map.ranges.end(),
                     [](const auto& x, const auto& y) { return x.second - x.first < y.second - y.first; });
    map.ranges.emplace_back(0, n);
    const auto top = static_cast<std::uint32_t>(map.ranges.size() - 1);
    map.of.assign(n, top);
    // next[i]: the first instruction at or after i that has no range yet.
    std::vector<std::size_t> next(n + 1);
    for (std::size_t i = 0; i <= n; ++i) next[i] = i;
    auto find = [&](std::size_t i) {
        std::size_t root = i;
        while (next[root] != root) root = next[root];
        while (next[i] != root) i = std::exchange(next[i], root);
        return root;
    };
    for (std::uint32_t r = 0; r < top; ++r) {
        const auto [begin, end] = map.ranges[r];
        for (std::size_t i = find(begin); i < end; i = find(i)) {
            map.of[i] = r;
            next[i] = i + 1;
        }
    }
    return map;
}

// The MOVE that copies s into the left operand t of the ADD at j just
// before it, when that copy is what the ADD reads and nothing else: no
// entry between, nothing between writes s or t or reads t, and t is dead
// after the ADD. SIZE_MAX when there is none.
std::size_t feeding_move(const std::vector<JitInst>& code, std::size_t j, std::uint32_t s,
                         const std::vector<std::uint8_t>& entered, const std::vector<std::uint8_t>& ends,
                         const ExecLiveness& liveness) {
    const JitInst& add = code[j];
    const std::uint32_t t = add.b;
    if (add.c == t || liveness.live_after(j, t)) return SIZE_MAX;
    for (std::size_t k = j; k-- > 0 && j - k <= kAppendReach;) {
        if (entered[k + 1] || ends[k + 1]) return SIZE_MAX;
        const JitInst& step = code[k];
        const std::int32_t w = ExecLiveness::written(step);
        if (w == static_cast<std::int32_t>(t))
            return step.opcode() == JitOp::MOVE && step.b == s ? k : SIZE_MAX;
        if (!is_plain_step(step) || w == static_cast<std::int32_t>(s) || ExecLiveness::reads(step, t)) return SIZE_MAX;
    }
    return SIZE_MAX;
}

// Whether the copy of s a MOVE at i makes is never kept: its register is
// dead after it, or the one instruction that reads it keeps nothing and
// leaves it dead, and comes before anything writes s (so before the string
// can grow under the copy): a test or an operator on a loop variable.
bool copy_keeps_nothing(const std::vector<JitInst>& code, std::size_t i, std::uint32_t s,
                        const std::vector<std::uint8_t>& entered, const ExecLiveness& liveness) {
    const std::uint32_t t = code[i].a;
    if (!liveness.live_after(i, t)) return true;
    for (std::size_t k = i + 1; k < code.size() && k - i <= kAppendReach; ++k) {
        if (entered[k]) return false;
        const JitInst& step = code[k];
        if (ExecLiveness::reads(step, t))
            return keeps_nothing(step) && !liveness.live_after(k, t) &&
                   ExecLiveness::written(step) != static_cast<std::int32_t>(s);
        if (ExecLiveness::written(step) == static_cast<std::int32_t>(t)) return true;
        if (!is_plain_step(step) || ExecLiveness::written(step) == static_cast<std::int32_t>(s)) return false;
    }
    return false;
}

// Whether the ADD at j appends a string constant: a LOAD_CONST of one
// writes its right operand just before it (plain steps between, no entry).
bool appends_string_constant(const JitChunk& chunk, const std::vector<JitInst>& code, std::size_t j,
                             const std::vector<std::uint8_t>& entered) {
    const auto right = static_cast<std::int32_t>(code[j].c);
    for (std::size_t k = j; k-- > 0 && j - k <= kAppendReach;) {
        if (entered[k + 1]) return false;
        const JitInst& step = code[k];
        if (ExecLiveness::written(step) == right)
            return step.opcode() == JitOp::LOAD_CONST && step.aux >= 0 &&
                   static_cast<std::size_t>(step.aux) < chunk.constants.size() &&
                   chunk.constants[static_cast<std::size_t>(step.aux)].is_str();
        if (!is_plain_step(step)) return false;
    }
    return false;
}

// `s is s + x` in a register: the ADDs that may grow the string they made
// in place (exec_builds_in_place), and the MOVEs that must release it.
// A register qualifies only when every instruction of its frame that reads
// it is such an ADD, keeps nothing, or is a MOVE (into a register read
// later: releasing), and no closure captures it. Each frame that has such
// an ADD is read once for all its registers (a frame's code includes the
// functions inside it, which only makes it refuse more).
void mark_building_adds(const JitChunk& chunk, std::vector<JitInst>& code, const std::vector<std::uint8_t>& entered,
                        const std::vector<std::uint8_t>& ends, std::vector<char>& kind) {
    constexpr std::uint32_t kRegs = ExecLiveness::kTracked;
    const std::size_t n = code.size();
    std::vector<std::uint8_t> captured(kRegs, 0);
    for (const JitFuncInfo& fn : chunk.functions)
        for (const UpvalueDesc& desc : fn.upvalues)
            if (desc.is_local && desc.index >= 0 && static_cast<std::uint32_t>(desc.index) < kRegs)
                captured[static_cast<std::size_t>(desc.index)] = 1;
    // The ADDs that may start a string, by frame.
    const FrameMap frames = innermost_frames(chunk, n);
    std::vector<std::vector<std::size_t>> heads(frames.ranges.size());
    for (std::size_t j = 0; j < n; ++j) {
        const JitInst& head = code[j];
        if (head.opcode() != JitOp::ADD || head.a >= kRegs || captured[head.a]) continue;
        if (head.b != head.a && head.b == head.c) continue;
        heads[frames.of[j]].push_back(j);
    }
    std::optional<ExecLiveness> liveness;
    // Per register of the frame being read: whether an ADD there may start
    // a string, whether a reader refuses it, and what it needs.
    std::vector<std::uint8_t> candidate(kRegs), refused(kRegs);
    std::vector<std::vector<std::size_t>> sites(kRegs), releasing(kRegs);
    // The MOVEs that feed a site: whether one does is the same in every
    // frame that reads it.
    std::vector<std::uint8_t> feeds(n, 0);
    for (std::size_t f = 0; f < heads.size(); ++f) {
        if (heads[f].empty()) continue;
        if (!liveness) liveness.emplace(chunk, code);
        std::fill(candidate.begin(), candidate.end(), 0);
        std::fill(refused.begin(), refused.end(), 0);
        std::vector<std::uint32_t> regs;
        for (std::size_t j : heads[f])
            if (!candidate[code[j].a]) {
                candidate[code[j].a] = 1;
                regs.push_back(code[j].a);
            }
        for (std::uint32_t s : regs) {
            sites[s].clear();
            releasing[s].clear();
        }
        const auto [begin, end] = frames.ranges[f];
        for (std::size_t i = begin; i < end; ++i) {
            const JitInst& in = code[i];
            if (in.opcode() == JitOp::ADD && in.a < kRegs && candidate[in.a] && in.b != in.c) {
                const std::uint32_t s = in.a;
                if (in.b == s) {
                    sites[s].push_back(i);
                } else if (const std::size_t feed = feeding_move(code, i, s, entered, ends, *liveness); feed != SIZE_MAX) {
                    sites[s].push_back(i);
                    feeds[feed] = 1;
                }
            }
            // An ADD keeps nothing, whether it grows a string or not.
            if (keeps_nothing(in)) continue;
            const ExecLiveness::Reads reads = ExecLiveness::reads_of(in);
            if (reads.all) {
                for (std::uint32_t s : regs) refused[s] = 1;
                continue;
            }
            for (int k = 0; k < reads.ranges; ++k)
                for (std::uint32_t r = reads.first[k], e = std::min(r + reads.count[k], kRegs); r < e; ++r) {
                    if (!candidate[r]) continue;
                    if (in.opcode() == JitOp::MOVE)
                        releasing[r].push_back(i);
                    else
                        refused[r] = 1;
                }
        }
        for (std::uint32_t s : regs) {
            if (refused[s] || sites[s].empty()) continue;
            for (std::size_t site : sites[s]) {
                mark_exec_builds_in_place(code[site]);
                if (appends_string_constant(chunk, code, site, entered)) mark_exec_builds_string(code[site]);
            }
            for (std::size_t i : releasing[s]) {
                if (feeds[i] || copy_keeps_nothing(code, i, s, entered, *liveness)) continue;
                // Never part of a fused run: the run would copy without releasing.
                code[i].reuse_guard_reg = kExecReleasingMove;
                kind[i] = 0;
            }
        }
    }
}

// `s is s + x` on a global (vm/exec_building.h): the ADDs that may grow
// the string the global holds in place, and the loads of those globals
// that must release it. Where native code may run, only the ADDs that
// append a string constant.
void mark_building_globals(const JitChunk& chunk, std::vector<JitInst>& code, const std::vector<std::uint8_t>& entered,
                           const std::vector<std::uint8_t>& ends, std::vector<char>& kind, bool native_may_run) {
    const std::size_t n = code.size();
    std::optional<ExecLiveness> liveness;
    std::vector<std::uint8_t> growing(chunk.global_names.size(), 0), growing_load(n, 0);
    bool any = false;
    for (std::size_t j = 1; j + 1 < n; ++j) {
        JitInst& add = code[j];
        const JitInst& store = code[j + 1];
        if (add.opcode() != JitOp::ADD || store.opcode() != JitOp::STORE_GLOBAL || store.a != add.a || add.b == add.c)
            continue;
        if (store.aux < 0 || static_cast<std::size_t>(store.aux) >= growing.size() || entered[j + 1] || ends[j + 1])
            continue;
        const std::uint32_t t = add.b;
        std::size_t load = SIZE_MAX;
        bool number_added = false, right_seen = false;
        for (std::size_t k = j; k-- > 0 && j - k <= kAppendReach;) {
            if (entered[k + 1] || ends[k + 1]) break;
            const JitInst& step = code[k];
            // A counter (`i is i + 1`) is left alone: its other loads stay
            // plain, and fused.
            if (!right_seen && ExecLiveness::written(step) == static_cast<std::int32_t>(add.c)) {
                right_seen = true;
                number_added = step.opcode() == JitOp::LOAD_CONST && step.aux >= 0 &&
                               static_cast<std::size_t>(step.aux) < chunk.constants.size() &&
                               chunk.constants[static_cast<std::size_t>(step.aux)].is_num();
            }
            if (ExecLiveness::written(step) == static_cast<std::int32_t>(t)) {
                if (step.opcode() == JitOp::LOAD_GLOBAL && step.aux == store.aux) load = k;
                break;
            }
            if (!is_plain_step(step) || ExecLiveness::reads(step, t)) break;
        }
        if (load == SIZE_MAX || number_added) continue;
        const bool string_added = appends_string_constant(chunk, code, j, entered);
        if (native_may_run && !string_added) continue;
        if (!liveness) liveness.emplace(chunk, code);
        if ((add.a != t && liveness->live_after(j, t)) || liveness->live_after(j + 1, add.a)) continue;
        mark_exec_builds_in_place(add);
        if (string_added) mark_exec_builds_string(add);
        growing[static_cast<std::size_t>(store.aux)] = 1;
        growing_load[load] = 1;
        any = true;
    }
    if (!any) return;
    for (std::size_t i = 0; i < n; ++i) {
        const JitInst& in = code[i];
        if (in.opcode() != JitOp::LOAD_GLOBAL || growing_load[i] || in.aux < 0 ||
            static_cast<std::size_t>(in.aux) >= growing.size() || !growing[static_cast<std::size_t>(in.aux)])
            continue;
        // Never part of a fused run: the run would load without releasing.
        code[i].reuse_guard_reg = kExecReleasingLoadGlobal;
        kind[i] = 0;
    }
}

// Operations that read only b and c, write only a when they complete, and
// run no code of the script: their operands and result may be renamed.
bool renames_freely(JitOp op) noexcept { return is_binary_op(op) || op == JitOp::NEG || op == JitOp::LOGICAL_NOT; }

// Where no range of code can end: a frame stops only at a function's or a
// method's end, or at the chunk's.
std::vector<std::uint8_t> frame_ends(const JitChunk& chunk, std::size_t n) {
    std::vector<std::uint8_t> ends(n + 1, 0);
    auto mark = [&](std::uint64_t at) {
        if (at <= n) ends[static_cast<std::size_t>(at)] = 1;
    };
    for (const JitFuncInfo& fn : chunk.functions) mark(fn.code_end);
    for (const JitClassInfo& cls : chunk.classes)
        for (const auto& kv : cls.methods) mark(kv.second.code_end);
    ends[n] = 1;
    return ends;
}

// `op tmp, x, y; MOVE local, tmp` becomes `op local, x, y; MOVE tmp, local`:
// both registers end with the same value, but the next reader of the local
// no longer waits for the copy. Only where control reaches the MOVE from
// the operation alone, and no frame ends between them.
void retarget_results(std::vector<JitInst>& code, const std::vector<std::uint8_t>& entered,
                      const std::vector<std::uint8_t>& ends) {
    for (std::size_t j = 0; j + 1 < code.size(); ++j) {
        JitInst& op = code[j];
        JitInst& move = code[j + 1];
        if (!renames_freely(op.opcode()) || move.opcode() != JitOp::MOVE) continue;
        if (move.b != op.a || move.a == op.a || entered[j + 1] || ends[j + 1]) continue;
        std::swap(move.a, move.b);
        op.a = move.b;
        ++j;  // the reversed MOVE is no operation's head
    }
}

// How far back the MOVE an operand folds through may be.
constexpr std::size_t kFoldReach = 8;

// An operand copied by a MOVE a few plain steps before is read from the
// copy's source instead, which still holds the same value: the operation
// no longer waits for the copy. The MOVE stays, so the copy is there for
// anything else that reads it.
void fold_operand(std::vector<JitInst>& code, std::size_t j, std::uint16_t JitInst::*operand,
                  const std::vector<std::uint8_t>& entered) {
    const std::uint32_t reg = code[j].*operand;
    for (std::size_t k = j; k-- > 0 && j - k <= kFoldReach;) {
        if (entered[k + 1]) return;
        const JitInst& step = code[k];
        if (!is_load_op(step.opcode()) && !renames_freely(step.opcode())) return;
        if (step.a != reg) continue;
        if (step.opcode() != JitOp::MOVE || step.b == reg) return;
        const std::uint32_t source = step.b;
        for (std::size_t m = k + 1; m < j; ++m)
            if (code[m].a == source) return;
        code[j].*operand = static_cast<std::uint16_t>(source);
        return;
    }
}

// The magnitude of a whole divisor in [1, 2^31), or 0.
std::uint32_t whole_divisor(Value v) noexcept {
    if (!v.is_num()) return 0;
    const double d = std::fabs(v.as_num());
    if (!(d >= 1.0 && d < 2147483648.0)) return 0;
    const auto whole = static_cast<std::uint32_t>(d);
    return static_cast<double>(whole) == d ? whole : 0;
}

// MODs whose divisor is a constant loaded just before them.
void mark_constant_divisors(const JitChunk& chunk, std::vector<JitInst>& code, const std::vector<std::uint8_t>& entered) {
    for (std::size_t j = 1; j < code.size(); ++j) {
        JitInst& op = code[j];
        const JitInst& load = code[j - 1];
        if (op.opcode() != JitOp::MOD || entered[j] || load.opcode() != JitOp::LOAD_CONST || load.a != op.c) continue;
        if (load.aux < 0 || static_cast<std::size_t>(load.aux) >= chunk.constants.size()) continue;
        const std::uint32_t divisor = whole_divisor(chunk.constants[static_cast<std::size_t>(load.aux)]);
        if (divisor == 0) continue;
        op.ic_native_regs = static_cast<std::int32_t>(divisor);
        const std::uint64_t reciprocal = ~std::uint64_t{0} / divisor + 1;
        std::memcpy(&op.ic_method, &reciprocal, sizeof reciprocal);
    }
}

// Whether an instruction in [from, to) may read register r.
bool read_between(const std::vector<JitInst>& code, std::size_t from, std::size_t to, std::uint32_t r) {
    for (std::size_t m = from; m < to; ++m)
        if (ExecLiveness::reads(code[m], r)) return true;
    return false;
}

// Loads of fused runs whose register nothing reads afterwards skip the
// store (vm/exec_code.h: D, r, k), where a handler for the new shape
// exists. A global load keeps its store: it may fail. In a run that hands
// its operation the last two values the operation reads no register, so
// those two count as read only by what comes after it.
void skip_dead_stores(const JitChunk& chunk, std::vector<JitInst>& code) {
    std::optional<ExecLiveness> liveness;
    for (std::size_t h = 0; h < code.size(); ++h) {
        const std::uint16_t handler = exec_handler(code[h]);
        if (handler < kExecFusedBase || handler >= kExecReturnBase) continue;
        const bool direct = exec_is_direct(handler);
        const int index = handler - (direct ? kExecDirectBase : kExecFusedBase);
        const int target = index / kExecShapeCount;
        const std::string_view kinds = exec_run_kinds(handler);
        const std::size_t j = h + kinds.size();
        if (!liveness) liveness.emplace(chunk, code);
        char marked[kExecMaxLoads + 1] = {};
        bool changed = false;
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            marked[k] = kinds[k];
            if (kinds[k] != 'R' && kinds[k] != 'K') continue;
            const std::size_t s = h + k;
            const std::uint32_t reg = code[s].a;
            if (direct && s + 2 >= j) {
                if (liveness->live_after(j, reg) || read_between(code, s + 1, j, reg)) continue;
                marked[k] = kinds[k] == 'R' ? 'r' : 'k';
            } else {
                if (liveness->live_after(s, reg)) continue;
                marked[k] = 'D';
            }
            changed = true;
        }
        if (!changed) continue;
        int shape = shape_index(std::string_view(marked, kinds.size()));
        if (shape < 0) {
            // Only the skipped loads, the handed values stored after all.
            for (std::size_t k = 0; k < kinds.size(); ++k)
                if (marked[k] == 'r' || marked[k] == 'k') marked[k] = kinds[k];
            shape = shape_index(std::string_view(marked, kinds.size()));
        }
        if (shape < 0) continue;
        code[h].reuse_guard_reg = direct ? exec_direct_handler(target, shape) : exec_fused_handler(target, shape);
    }
}

// Whether the code from h on is a counted loop's head (exec_code.h) that
// tests register v against its end after stepping it by register step:
// the compiler's layout, with five distinct registers.
bool is_for_head(const std::vector<JitInst>& code, std::size_t h, std::uint32_t v, std::uint32_t step) {
    const JitInst* in = &code[h];
    const std::uint32_t d = in[0].a, zero = in[0].c, end = in[2].c;
    if (in[0].opcode() != JitOp::CMP_GT || in[0].b != step || in[2].opcode() != JitOp::CMP_LTE || in[2].b != v ||
        in[5].opcode() != JitOp::CMP_GTE || in[5].b != v || in[5].c != end || in[2].a != d || in[5].a != d)
        return false;
    for (std::size_t k : {std::size_t{1}, std::size_t{3}, std::size_t{6}})
        if (in[k].opcode() != JitOp::JUMP_IF_FALSE || in[k].a != d) return false;
    if (in[1].aux != static_cast<std::int32_t>(h + 5) || in[4].opcode() != JitOp::JUMP ||
        in[4].aux != static_cast<std::int32_t>(h + kForHeadLength))
        return false;
    const std::uint32_t regs[] = {d, v, step, zero, end};
    for (std::size_t x = 0; x < std::size(regs); ++x)
        for (std::size_t y = x + 1; y < std::size(regs); ++y)
            if (regs[x] == regs[y]) return false;
    return true;
}

// Whether an instruction of the run copy may write register r: the loads,
// the operators and the calls (whose windows lie above the frame) write
// their a alone, jumps, stores and prints none; anything else may write any.
bool may_write(const JitInst& in, std::uint32_t r) noexcept {
    switch (in.opcode()) {
    case JitOp::JUMP:
    case JitOp::JUMP_IF_FALSE:
    case JitOp::JUMP_IF_TRUE:
    case JitOp::STORE_GLOBAL:
    case JitOp::STORE_UPVAL:
    case JitOp::INDEX_SET:
    case JitOp::DOT_SET:
    case JitOp::RETURN_VAL:
    case JitOp::RETURN_NONE:
    case JitOp::OP_THROW:
    case JitOp::PRINT:
    case JitOp::PRINT_NO_NL:
    case JitOp::HALT:
    case JitOp::NOP:
    case JitOp::CLOSE_UPVALS: return false;
    default: break;
    }
    return in.op >= kJitOpCount || ExecLiveness::written(in) < 0 || in.a == r;
}

// The length of a counted loop's prelude before its head: the step's and
// the zero's loads, the zero-step test and its throw.
constexpr std::size_t kForPreludeLength = 6;

// The bits of the constant a counted loop steps up by, or nothing. Its head
// at h is entered from its prelude as the compiler lays it out: the step and
// the zero loaded from number constants, the step finite and above the zero.
// Nothing from there to the step at j may write either register, no closure
// captures them, and control enters that range only at the prelude's first
// load or by jumps from inside it, so the step's register holds that
// constant, and the loop counts up, whenever the step runs.
std::optional<std::uint64_t> constant_up_step(const JitChunk& chunk, const std::vector<JitInst>& code,
                                              const std::vector<std::uint8_t>& ends, const ExecLiveness& liveness,
                                              std::size_t h, std::size_t j) {
    if (h < kForPreludeLength) return std::nullopt;
    const std::size_t lo = h - kForPreludeLength, hi = j + 1;
    const JitInst& step_load = code[lo];
    const JitInst& zero_load = code[lo + 1];
    const std::uint32_t step = code[j].c, zero = code[h].c;
    auto constant = [&](const JitInst& in, std::uint32_t r) -> std::optional<double> {
        if (in.opcode() != JitOp::LOAD_CONST || in.a != r || in.aux < 0 ||
            static_cast<std::size_t>(in.aux) >= chunk.constants.size())
            return std::nullopt;
        const Value v = chunk.constants[static_cast<std::size_t>(in.aux)];
        if (!v.is_num()) return std::nullopt;
        return v.as_num();
    };
    const std::optional<double> k = constant(step_load, step), z = constant(zero_load, zero);
    if (!k || !z || !std::isfinite(*k) || !(*k > *z)) return std::nullopt;
    if (liveness.pinned(step) || liveness.pinned(zero)) return std::nullopt;
    if (std::any_of(ends.begin() + static_cast<std::ptrdiff_t>(lo + 1), ends.begin() + static_cast<std::ptrdiff_t>(h + 1),
                    [](std::uint8_t e) { return e != 0; }))
        return std::nullopt;
    for (std::size_t i = lo + 2; i < j; ++i)
        if (may_write(code[i], step) || may_write(code[i], zero)) return std::nullopt;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (i >= lo && i <= hi) continue;
        switch (code[i].opcode()) {
        case JitOp::JUMP:
        case JitOp::JUMP_IF_FALSE:
        case JitOp::JUMP_IF_TRUE:
        case JitOp::FOREACH_NEXT:
        case JitOp::TRY_BEGIN: {
            const std::int64_t t = code[i].aux;
            if (t > static_cast<std::int64_t>(lo) && t <= static_cast<std::int64_t>(hi)) return std::nullopt;
            break;
        }
        default: break;
        }
    }
    auto starts_inside = [&](std::uint64_t at) { return at > lo && at <= hi; };
    for (const JitFuncInfo& fn : chunk.functions)
        if (starts_inside(fn.code_start)) return std::nullopt;
    for (const JitClassInfo& cls : chunk.classes)
        for (const auto& kv : cls.methods)
            if (starts_inside(kv.second.code_start)) return std::nullopt;
    return Value::number(*k).bits;
}

// `ADD v v step; JUMP head` closing a counted loop whose head follows the
// compiler's layout, all in one frame: the ADD's slot runs the step, the
// jump and the head's test at once (kExecForStep), and a one-load run into
// that ADD does its load first.
void mark_for_steps(const JitChunk& chunk, std::vector<JitInst>& code, const std::vector<std::uint8_t>& ends) {
    std::optional<ExecLiveness> liveness;
    const int add_target = target_index(kExecFuseTargets, static_cast<std::uint8_t>(JitOp::ADD));
    const std::uint16_t after_copy = exec_fused_handler(add_target, shape_index("R"));
    const std::uint16_t after_dead_copy = exec_fused_handler(add_target, shape_index("D"));
    for (std::size_t j = 0; j + 1 < code.size(); ++j) {
        JitInst& step = code[j];
        const JitInst& jump = code[j + 1];
        if (step.opcode() != JitOp::ADD || exec_handler(step) != static_cast<std::uint16_t>(JitOp::ADD) ||
            step.a != step.b || step.a == step.c || jump.opcode() != JitOp::JUMP || jump.aux < 0)
            continue;
        const std::size_t h = static_cast<std::size_t>(jump.aux);
        if (h + kForHeadLength > j || !is_for_head(code, h, step.a, step.c)) continue;
        if (std::any_of(ends.begin() + static_cast<std::ptrdiff_t>(h + 1), ends.begin() + static_cast<std::ptrdiff_t>(j + 2),
                        [](std::uint8_t e) { return e != 0; }))
            continue;
        step.reuse_guard_reg = kExecForStep;
        step.ic_native_regs = static_cast<std::int32_t>(h);
        if (!liveness) liveness.emplace(chunk, code);
        // A constant step up: the step's own slot keeps its bits.
        if (const std::optional<std::uint64_t> bits = constant_up_step(chunk, code, ends, *liveness, h, j)) {
            std::memcpy(&step.ic_method, &*bits, sizeof *bits);
            step.reuse_guard_reg = liveness->live_after(h + 4, code[h].a) ? kExecForStepUpStoring : kExecForStepUp;
        }
        if (j == 0 || ends[j]) continue;
        // A plain copy just before (the MOVE of `v is v + x`, say) is run
        // by its own slot: control that jumps to the step still finds the
        // step's handler there.
        JitInst& load = code[j - 1];
        const std::uint16_t handler = exec_handler(load);
        if (handler == after_copy || handler == static_cast<std::uint16_t>(JitOp::MOVE)) {
            // A copy nothing reads (the turned-round MOVE of a result
            // written straight into its variable) is skipped.
            load.reuse_guard_reg = liveness->live_after(j - 1, load.a) ? kExecForStepAfterCopy : kExecForStepAfterDeadCopy;
        } else if (handler == after_dead_copy)
            load.reuse_guard_reg = kExecForStepAfterDeadCopy;
    }
}

// A JUMP forward to a counted loop's step in its frame (the end of an
// `if` branch, a `continue`): its slot runs the step's handler at once,
// and a dead copy's run into it skips the copy first.
void mark_jumps_to_steps(std::vector<JitInst>& code, const std::vector<std::uint8_t>& ends) {
    const int jump_target = target_index(kExecFuseTargets, static_cast<std::uint8_t>(JitOp::JUMP));
    const std::uint16_t after_dead_copy = exec_fused_handler(jump_target, shape_index("D"));
    for (std::size_t j = 0; j < code.size(); ++j) {
        JitInst& jump = code[j];
        if (jump.opcode() != JitOp::JUMP || exec_handler(jump) != static_cast<std::uint16_t>(JitOp::JUMP) ||
            jump.aux <= static_cast<std::int32_t>(j) || static_cast<std::size_t>(jump.aux) >= code.size())
            continue;
        const std::size_t t = static_cast<std::size_t>(jump.aux);
        const std::uint16_t step = exec_handler(code[t]);
        if (step != kExecForStep && step != kExecForStepUp && step != kExecForStepUpStoring) continue;
        if (std::any_of(ends.begin() + static_cast<std::ptrdiff_t>(j + 1), ends.begin() + static_cast<std::ptrdiff_t>(t + 1),
                        [](std::uint8_t e) { return e != 0; }))
            continue;
        jump.reuse_guard_reg = kExecJumpToStep;
        if (j == 0 || ends[j] || exec_handler(code[j - 1]) != after_dead_copy) continue;
        code[j - 1].reuse_guard_reg = kExecJumpToStepAfterDeadCopy;
    }
}

// A comparison followed in its frame by a JUMP_IF_FALSE on its result:
// it branches itself (exec_branches_next), storing the result only when
// something after the branch may read it.
void mark_compare_branches(const JitChunk& chunk, std::vector<JitInst>& code, const std::vector<std::uint8_t>& ends) {
    std::optional<ExecLiveness> liveness;
    for (std::size_t j = 0; j + 1 < code.size(); ++j) {
        JitInst& compare = code[j];
        const JitInst& branch = code[j + 1];
        if (compare.opcode() < JitOp::CMP_EQ || compare.opcode() > JitOp::CMP_GTE || ends[j + 1] ||
            branch.opcode() != JitOp::JUMP_IF_FALSE || branch.a != compare.a ||
            exec_handler(branch) != static_cast<std::uint16_t>(JitOp::JUMP_IF_FALSE))
            continue;
        if (!liveness) liveness.emplace(chunk, code);
        compare.escape_flag = liveness->live_after(j + 1, compare.a) ? kExecBranchesNextStoring : kExecBranchesNext;
    }
}

// The orders a comparison accepts (exec_back_edge_orders), 0 for any
// other operation.
std::uint32_t accepted_orders(JitOp op) noexcept {
    switch (op) {
    case JitOp::CMP_LT: return 1;
    case JitOp::CMP_LTE: return 3;
    case JitOp::CMP_GT: return 4;
    case JitOp::CMP_GTE: return 6;
    default: return 0;
    }
}

// A JUMP back to a head whose run hands a comparison two values (rr or rk)
// and whose JUMP_IF_FALSE tests that comparison's result, all in the jump's
// frame: the jump's slot runs the head (kExecBackEdgeRR, kExecBackEdgeRK),
// and a dead copy's run into the jump skips the copy first.
void mark_back_edges(std::vector<JitInst>& code, const std::vector<std::uint8_t>& ends) {
    const int jump_target = target_index(kExecFuseTargets, static_cast<std::uint8_t>(JitOp::JUMP));
    const std::uint16_t after_dead_copy = exec_fused_handler(jump_target, shape_index("D"));
    const int rr = shape_index("rr"), rk = shape_index("rk");
    for (std::size_t j = 0; j < code.size(); ++j) {
        JitInst& jump = code[j];
        if (jump.opcode() != JitOp::JUMP || exec_handler(jump) != static_cast<std::uint16_t>(JitOp::JUMP) ||
            jump.aux < 0)
            continue;
        const std::size_t h = static_cast<std::size_t>(jump.aux);
        if (h + 4 > j) continue;
        const JitInst& compare = code[h + 2];
        const JitInst& branch = code[h + 3];
        const std::uint32_t orders = accepted_orders(compare.opcode());
        const int target = target_index(kExecDirectTargets, compare.op);
        if (orders == 0 || branch.opcode() != JitOp::JUMP_IF_FALSE || branch.a != compare.a ||
            exec_handler(branch) != static_cast<std::uint16_t>(JitOp::JUMP_IF_FALSE))
            continue;
        const std::uint16_t head = exec_handler(code[h]);
        std::uint16_t handler;
        if (head == exec_direct_handler(target, rr))
            handler = kExecBackEdgeRR;
        else if (head == exec_direct_handler(target, rk))
            handler = kExecBackEdgeRK;
        else
            continue;
        if (std::any_of(ends.begin() + static_cast<std::ptrdiff_t>(h + 1), ends.begin() + static_cast<std::ptrdiff_t>(j + 1),
                        [](std::uint8_t e) { return e != 0; }))
            continue;
        jump.reuse_guard_reg = handler;
        jump.ic_native_regs = static_cast<std::int32_t>(orders);
        if (j == 0 || ends[j] || exec_handler(code[j - 1]) != after_dead_copy) continue;
        code[j - 1].reuse_guard_reg = handler == kExecBackEdgeRR ? kExecBackEdgeRRAfterDeadCopy : kExecBackEdgeRKAfterDeadCopy;
    }
}

// `MOVE t x; LOAD_CONST d k; MOD m t d; LOAD_CONST e c; CMP_EQ b m e;
// JUMP_IF_FALSE b` with a marked divisor, a number c and no frame ending
// between, its first run rk and its second K: the first slot runs all six
// (kExecModCompareBranch). The slots after it keep their handlers.
void mark_mod_compare_branches(const JitChunk& chunk, std::vector<JitInst>& code, const std::vector<std::uint8_t>& ends) {
    std::optional<ExecLiveness> liveness;
    const std::uint16_t mod_rk = exec_direct_handler(target_index(kExecDirectTargets, static_cast<std::uint8_t>(JitOp::MOD)),
                                                     shape_index("rk"));
    const int k = shape_index("K");
    const std::uint16_t eq_k = exec_fused_handler(target_index(kExecFuseTargets, static_cast<std::uint8_t>(JitOp::CMP_EQ)), k);
    const std::uint16_t neq_k =
        exec_fused_handler(target_index(kExecFuseTargets, static_cast<std::uint8_t>(JitOp::CMP_NEQ)), k);
    for (std::size_t h = 0; h + 6 <= code.size(); ++h) {
        const JitInst* in = &code[h];
        if (exec_handler(in[0]) != mod_rk || exec_divisor(in[2]) == 0) continue;
        const std::uint16_t compare = exec_handler(in[3]);
        if ((compare != eq_k && compare != neq_k) || in[4].b != in[2].a || in[4].c != in[3].a || in[4].b == in[4].c ||
            in[5].opcode() != JitOp::JUMP_IF_FALSE || exec_handler(in[5]) != static_cast<std::uint16_t>(JitOp::JUMP_IF_FALSE) ||
            in[5].a != in[4].a)
            continue;
        if (!Value::from_bits(exec_load_immediate(in[3])).is_num()) continue;
        if (std::any_of(ends.begin() + static_cast<std::ptrdiff_t>(h + 1), ends.begin() + static_cast<std::ptrdiff_t>(h + 6),
                        [](std::uint8_t e) { return e != 0; }))
            continue;
        code[h].reuse_guard_reg = kExecModCompareBranch;
        // The compare's slot keeps c as a whole number the remainder can
        // equal (kExecNeverRemainder for any other), and whether it tests !=.
        const double c = Value::from_bits(exec_load_immediate(in[3])).as_num();
        const std::uint32_t whole =
            c >= 0 && c < static_cast<double>(kExecNeverRemainder) && c == std::floor(c) ? static_cast<std::uint32_t>(c)
                                                                                         : kExecNeverRemainder;
        code[h + 4].ic_native_regs =
            static_cast<std::int32_t>(whole | (in[4].opcode() == JitOp::CMP_NEQ ? kExecRemainderNotEqual : 0u));
        // Nothing reads the remainder, the constant or the result after the
        // branch: none of them is stored.
        if (!liveness) liveness.emplace(chunk, code);
        if (!liveness->live_after(h + 5, in[2].a) && !liveness->live_after(h + 5, in[3].a) &&
            !liveness->live_after(h + 5, in[4].a))
            code[h].reuse_guard_reg = kExecModCompareBranchUnstored;
    }
}

}  // namespace

void build_exec_code(const JitChunk& chunk, ExecCode& out, bool native_may_run) {
    const std::size_t n = chunk.code.size();
    out.code = chunk.code;
    out.dict_sites.clear();
    out.field_sites.clear();
    out.method_sites.clear();
    out.addressed = false;

    // Where control enters other than by falling through: a run is not
    // fused across one, so the common entry keeps the single dispatch.
    std::vector<std::uint8_t> entered(n + 1, 0);
    auto mark_entry = [&](std::int64_t at) {
        if (at >= 0 && static_cast<std::uint64_t>(at) < n) entered[static_cast<std::size_t>(at)] = 1;
    };
    for (const JitInst& in : chunk.code) {
        switch (in.opcode()) {
        case JitOp::JUMP:
        case JitOp::JUMP_IF_FALSE:
        case JitOp::JUMP_IF_TRUE:
        case JitOp::FOREACH_NEXT:
        case JitOp::TRY_BEGIN: mark_entry(in.aux); break;
        default: break;
        }
    }
    for (const JitFuncInfo& fn : chunk.functions) mark_entry(static_cast<std::int64_t>(fn.code_start));
    for (const JitClassInfo& cls : chunk.classes)
        for (const auto& kv : cls.methods) mark_entry(static_cast<std::int64_t>(kv.second.code_start));

    const std::vector<std::uint8_t> ends = frame_ends(chunk, n);
    retarget_results(out.code, entered, ends);

    std::vector<char> kind(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        JitInst& in = out.code[i];
        in.ic_slot = -1;
        in.ic_class = nullptr;
        in.ic_method = nullptr;
        in.ic_native = nullptr;
        in.ic_native_regs = 0;
        in.escape_flag = 0;
        in.reuse_guard_reg = in.op < kJitOpCount ? in.op : kExecInvalidHandler;
        switch (in.opcode()) {
        case JitOp::JUMP:
        case JitOp::JUMP_IF_FALSE:
        case JitOp::JUMP_IF_TRUE:
        case JitOp::FOREACH_NEXT:
            // A target at or past the end, a negative one included, ends
            // the frame: the code size stands for all of them.
            if (in.aux < 0 || static_cast<std::uint64_t>(in.aux) > n) in.aux = static_cast<std::int32_t>(n);
            break;
        default: break;
        }
        if (in.op < kJitOpCount) kind[i] = mark_load(in, chunk.constants);
        if (in.opcode() == JitOp::DOT_GET || in.opcode() == JitOp::DOT_SET) {
            in.ic_native_regs = static_cast<std::int32_t>(out.dict_sites.size());
            out.dict_sites.emplace_back();
            out.dict_sites.back().key = chunk.get_string(in.str);
            out.field_sites.emplace_back();
        }
        if (in.opcode() == JitOp::METHOD_CALL) {
            if (out.method_sites.size() < kNoMethodSite) {
                in.c = static_cast<std::uint16_t>(out.method_sites.size());
                out.method_sites.emplace_back();
            } else {
                in.c = kNoMethodSite;
            }
        }
    }

    mark_appending_adds(chunk, out.code, entered);
    mark_constant_divisors(chunk, out.code, entered);
    mark_building_adds(chunk, out.code, entered, ends, kind);
    mark_building_globals(chunk, out.code, entered, ends, kind, native_may_run);

    // An operation whose result the next instruction returns. Control that
    // reaches the RETURN_VAL another way runs its own slot.
    for (std::size_t j = 0; j + 1 < n; ++j) {
        const int target = target_index(kExecReturnTargets, chunk.code[j].op);
        const JitInst& next = chunk.code[j + 1];
        if (target >= 0 && next.opcode() == JitOp::RETURN_VAL && next.a == chunk.code[j].a)
            out.code[j].reuse_guard_reg = exec_return_handler(target);
    }

    std::vector<std::uint8_t> handed(n, 0);
    for (std::size_t j = 1; j < n; ++j) {
        const int target = target_index(kExecFuseTargets, chunk.code[j].op);
        if (target < 0) continue;
        std::size_t loads = 0;
        while (loads < static_cast<std::size_t>(kExecMaxLoads) && loads < j) {
            const std::size_t s = j - loads - 1;
            if (!kind[s] || entered[s + 1]) break;
            ++loads;
        }
        // The longest run ending at the operation that has a handler.
        for (; loads > 0; --loads) {
            const std::string_view kinds(&kind[j - loads], loads);
            const int shape = shape_index(kinds);
            if (shape < 0) continue;
            // The last two loads writing exactly b and c hand the
            // operation their values.
            const JitInst& op = out.code[j];
            const int direct = target_index(kExecDirectTargets, op.op);
            if (direct >= 0 && loads >= 2 && op.b != op.c && out.code[j - 2].a == op.b &&
                out.code[j - 1].a == op.c) {
                out.code[j - loads].reuse_guard_reg = exec_direct_handler(direct, shape);
                handed[j] = 1;
            } else {
                out.code[j - loads].reuse_guard_reg = exec_fused_handler(target, shape);
            }
            break;
        }
    }

    // Operations handed their operands by their loads read no register;
    // an appending ADD must keep its left operand's register.
    for (std::size_t j = 1; j < n; ++j) {
        JitInst& op = out.code[j];
        if (handed[j] || op.op >= kJitOpCount || !renames_freely(op.opcode())) continue;
        if (!(op.opcode() == JitOp::ADD && exec_appends(op))) fold_operand(out.code, j, &JitInst::b, entered);
        if (is_binary_op(op.opcode())) fold_operand(out.code, j, &JitInst::c, entered);
    }
    skip_dead_stores(chunk, out.code);
    mark_for_steps(chunk, out.code, ends);
    mark_jumps_to_steps(out.code, ends);
    mark_compare_branches(chunk, out.code, ends);
    mark_back_edges(out.code, ends);
    mark_mod_compare_branches(chunk, out.code, ends);
}

void forget_exec_class_caches(ExecCode& exec) noexcept {
    for (FieldClassSite& site : exec.field_sites) site = FieldClassSite{};
    for (MethodClassSite& site : exec.method_sites) site = MethodClassSite{};
}

}  // namespace zevo::vm
