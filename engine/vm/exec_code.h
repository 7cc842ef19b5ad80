// The plain interpreter loop's own copy of a chunk's code.
//
// The compiler copies every operand into a scratch register before the
// operation that reads it, so most operations come after one to three
// loads (MOVE, LOAD_CONST, LOAD_NIL, LOAD_BOOL, LOAD_GLOBAL). In this copy
// the first load of such a run gets a handler made for exactly that run: it
// performs the loads and goes straight to the operation, one dispatch
// instead of up to four. Only that first slot's handler changes; the slots
// after it keep theirs, so control that enters anywhere inside the run
// still executes it instruction by instruction, exactly as written. The
// listing, the trace, the profiler and the debugger read the chunk's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "bytecode/chunk.h"
#include "vm/class_sites.h"
#include "vm/dict_key_memo.h"
#include "vm/dict_site.h"
#include "vm/value.h"

namespace zevo::vm {

// The binary operations whose run can hand them its last two loads'
// values directly, when those loads write the operation's b and c.
#define ZEVO_EXEC_DIRECT_TARGETS(X) \
    X(ADD)                          \
    X(SUB)                          \
    X(MUL)                          \
    X(DIV)                          \
    X(MOD)                          \
    X(CMP_EQ)                       \
    X(CMP_NEQ)                      \
    X(CMP_LT)                       \
    X(CMP_LTE)                      \
    X(CMP_GT)                       \
    X(CMP_GTE)

// The operations a run of loads can feed: those, and more.
#define ZEVO_EXEC_FUSE_TARGETS(X) \
    ZEVO_EXEC_DIRECT_TARGETS(X)   \
    X(INDEX_GET)                  \
    X(INDEX_SET)                  \
    X(DOT_GET)                    \
    X(DOT_SET)                    \
    X(CALL_FUNC)                  \
    X(CALL_BUILTIN)               \
    X(METHOD_CALL)                \
    X(RETURN_VAL)                 \
    X(STORE_GLOBAL)               \
    X(STORE_UPVAL)                \
    X(JUMP_IF_FALSE)              \
    X(JUMP_IF_TRUE)               \
    X(JUMP)                       \
    X(MAKE_ARRAY)                 \
    X(NEG)                        \
    X(LOGICAL_NOT)                \
    X(OP_IN)

// The operations whose result the next RETURN_VAL returns: their slot
// gets a handler that returns it at once.
#define ZEVO_EXEC_RETURN_TARGETS(X) \
    X(ADD)                          \
    X(SUB)                          \
    X(MUL)

#define ZEVO_EXEC_OP(name) JitOp::name,
inline constexpr JitOp kExecFuseTargets[] = {ZEVO_EXEC_FUSE_TARGETS(ZEVO_EXEC_OP)};
inline constexpr JitOp kExecDirectTargets[] = {ZEVO_EXEC_DIRECT_TARGETS(ZEVO_EXEC_OP)};
inline constexpr JitOp kExecReturnTargets[] = {ZEVO_EXEC_RETURN_TARGETS(ZEVO_EXEC_OP)};
#undef ZEVO_EXEC_OP
inline constexpr int kExecFuseTargetCount = static_cast<int>(std::size(kExecFuseTargets));
inline constexpr int kExecDirectTargetCount = static_cast<int>(std::size(kExecDirectTargets));
inline constexpr int kExecReturnTargetCount = static_cast<int>(std::size(kExecReturnTargets));

// The runs of loads that get a handler of their own, written as the kinds
// of their loads in order (R a register, K an immediate, G a global):
// X(target, name, count, kind1, kind2, kind3), N for no load. A load whose
// register nothing reads afterwards is D (skipped); in a run that hands
// its operation the last two values, r and k load such a value without
// storing it.
#define ZEVO_EXEC_SHAPES(X, t) \
    X(t, R, 1, R, N, N)        \
    X(t, K, 1, K, N, N)        \
    X(t, G, 1, G, N, N)        \
    X(t, RR, 2, R, R, N)       \
    X(t, RK, 2, R, K, N)       \
    X(t, GK, 2, G, K, N)       \
    X(t, GG, 2, G, G, N)       \
    X(t, RRK, 3, R, R, K)      \
    X(t, GRK, 3, G, R, K)      \
    X(t, GGK, 3, G, G, K)      \
    X(t, GGG, 3, G, G, G)      \
    X(t, GKK, 3, G, K, K)      \
    X(t, D, 1, D, N, N)        \
    X(t, rr, 2, r, r, N)       \
    X(t, rk, 2, r, k, N)       \
    X(t, Drk, 3, D, r, k)

inline constexpr int kExecShapeCount = 0
#define ZEVO_EXEC_COUNT(t, name, n, k1, k2, k3) +1
    ZEVO_EXEC_SHAPES(ZEVO_EXEC_COUNT, _)
#undef ZEVO_EXEC_COUNT
    ;
inline constexpr int kExecMaxLoads = 3;

// The loop dispatches on a handler index: the opcode itself for a plain
// instruction, a fused handler past every opcode for the first load of a
// fused run (a direct one, past those, when the run feeds a binary
// operation's operands), an operation returning its result after those,
// and one invalid index for a byte that is no opcode.
inline constexpr int kExecFusedBase = 64;
inline constexpr std::uint16_t kExecInvalidHandler = 63;
inline constexpr int kExecDirectBase = kExecFusedBase + kExecFuseTargetCount * kExecShapeCount;
inline constexpr int kExecReturnBase = kExecDirectBase + kExecDirectTargetCount * kExecShapeCount;
// A counted loop's step, `ADD v v step; JUMP head`, whose head is the
// loop's test as the compiler lays it out: one handler steps, tests and
// branches to the body or past the loop. The one load a run may put before
// that ADD (a copy, or a dead one) gets a handler that does it first.
inline constexpr int kExecForStepBase = kExecReturnBase + kExecReturnTargetCount;
inline constexpr std::uint16_t kExecForStep = static_cast<std::uint16_t>(kExecForStepBase);
inline constexpr std::uint16_t kExecForStepAfterCopy = static_cast<std::uint16_t>(kExecForStepBase + 1);
inline constexpr std::uint16_t kExecForStepAfterDeadCopy = static_cast<std::uint16_t>(kExecForStepBase + 2);
// A loop's jump back to a head that compares two values its loads hand
// over (shapes rr and rk) and branches on the result: one handler jumps,
// compares and branches. A dead copy just before the jump (a run D into
// it) gets a handler that skips it first.
inline constexpr int kExecBackEdgeBase = kExecForStepBase + 3;
inline constexpr std::uint16_t kExecBackEdgeRR = static_cast<std::uint16_t>(kExecBackEdgeBase);
inline constexpr std::uint16_t kExecBackEdgeRK = static_cast<std::uint16_t>(kExecBackEdgeBase + 1);
inline constexpr std::uint16_t kExecBackEdgeRRAfterDeadCopy = static_cast<std::uint16_t>(kExecBackEdgeBase + 2);
inline constexpr std::uint16_t kExecBackEdgeRKAfterDeadCopy = static_cast<std::uint16_t>(kExecBackEdgeBase + 3);
// `x % k == c` (or `!=`) tested by the next JUMP_IF_FALSE, a constant
// divisor k and a number c: the run handing the MOD its dividend and
// divisor (shape rk) also takes the remainder, the comparison's load and
// the comparison, and branches.
inline constexpr std::uint16_t kExecModCompareBranch = static_cast<std::uint16_t>(kExecBackEdgeBase + 4);
// A counted loop's step whose step is a constant above its zero that
// nothing in the loop can change (kExecForStep otherwise): its slot keeps
// the constant's bits and tests only the variable and the end. The second
// also stores the head's test result, which the body reads.
inline constexpr std::uint16_t kExecForStepUp = static_cast<std::uint16_t>(kExecBackEdgeBase + 5);
inline constexpr std::uint16_t kExecForStepUpStoring = static_cast<std::uint16_t>(kExecBackEdgeBase + 6);
// The same when nothing reads the remainder, the constant or the result
// after the branch: it stores none of them.
inline constexpr std::uint16_t kExecModCompareBranchUnstored = static_cast<std::uint16_t>(kExecBackEdgeBase + 7);
// A JUMP forward to a counted loop's step runs the step at once; a dead
// copy just before it gets a handler that skips the copy first.
inline constexpr std::uint16_t kExecJumpToStep = static_cast<std::uint16_t>(kExecBackEdgeBase + 8);
inline constexpr std::uint16_t kExecJumpToStepAfterDeadCopy = static_cast<std::uint16_t>(kExecBackEdgeBase + 9);
inline constexpr int kExecHandlerCount = kExecBackEdgeBase + 10;
static_assert(kExecFusedBase > kJitOpCount && kExecInvalidHandler >= kJitOpCount);

constexpr std::uint16_t exec_fused_handler(int target, int shape) noexcept {
    return static_cast<std::uint16_t>(kExecFusedBase + target * kExecShapeCount + shape);
}
constexpr std::uint16_t exec_direct_handler(int target, int shape) noexcept {
    return static_cast<std::uint16_t>(kExecDirectBase + target * kExecShapeCount + shape);
}
constexpr bool exec_is_direct(std::uint16_t handler) noexcept {
    return handler >= kExecDirectBase && handler < kExecReturnBase;
}
constexpr std::uint16_t exec_return_handler(int target) noexcept {
    return static_cast<std::uint16_t>(kExecReturnBase + target);
}

// The kinds of a fused handler's loads in order ("" for any other handler).
constexpr std::string_view exec_run_kinds(std::uint16_t handler) noexcept {
    if (handler < kExecFusedBase || handler >= kExecReturnBase) return {};
    const int shape = (handler - (exec_is_direct(handler) ? kExecDirectBase : kExecFusedBase)) % kExecShapeCount;
    int index = 0;
#define ZEVO_EXEC_KINDS(t, name, n, k1, k2, k3) \
    if (shape == index) return #name;           \
    ++index;
    ZEVO_EXEC_SHAPES(ZEVO_EXEC_KINDS, _)
#undef ZEVO_EXEC_KINDS
    return {};
}

// The number of loads a fused handler performs (0 for any other).
constexpr int exec_fused_loads(std::uint16_t handler) noexcept {
    return static_cast<int>(exec_run_kinds(handler).size());
}

// The copy reuses fields that no load uses (the planner annotations are set
// only on the native compiler's own copies): the reuse-guard word holds
// every slot's handler index, the native-window count a load's register or
// global index, the method-cache word an immediate's bits, the escape flag
// whether a global load has seen its global defined.
inline std::uint16_t exec_handler(const JitInst& in) noexcept { return in.reuse_guard_reg; }
// The handler's address, which the loop fills in on its first run of the
// copy: the last eight bytes of the slot, planner annotations and padding.
inline constexpr std::size_t kExecAddressOffset = 56;
static_assert(kExecAddressOffset % alignof(void*) == 0 && kExecAddressOffset + sizeof(void*) == sizeof(JitInst));
inline void* exec_address(const JitInst& in) noexcept {
    void* address;
    std::memcpy(&address, reinterpret_cast<const unsigned char*>(&in) + kExecAddressOffset, sizeof address);
    return address;
}
inline void set_exec_address(JitInst& in, void* address) noexcept {
    std::memcpy(reinterpret_cast<unsigned char*>(&in) + kExecAddressOffset, &address, sizeof address);
}
// A global load that once found its global defined: definitions are never
// withdrawn and the global tables only grow while a copy lives (each run
// makes a new one), so it reads the global with no test from then on.
inline bool exec_global_seen(const JitInst& in) noexcept { return in.escape_flag != 0; }
inline void mark_exec_global_seen(JitInst& in) noexcept { in.escape_flag = 1; }
// An ADD whose left operand is a string made by an ADD just before it that
// nothing else reads and nothing reads after this one (a chain of `+`):
// the flag, in the same unused byte, lets it append to that string in place.
inline bool exec_appends(const JitInst& in) noexcept { return in.escape_flag != 0; }
inline void mark_exec_appends(JitInst& in) noexcept { in.escape_flag = 1; }
// A MOD whose divisor the load just before it always writes (no entry
// between) keeps that divisor's magnitude in the native-window count when
// it is whole and fits 31 bits, 0 otherwise: the operation then tests only
// its dividend.
inline std::uint32_t exec_divisor(const JitInst& in) noexcept { return static_cast<std::uint32_t>(in.ic_native_regs); }
// With it, in the method-cache word, 2^64 / divisor rounded up (mod 2^64):
// the remainder of a 32-bit dividend is then two multiplications, exact
// for every dividend, instead of a division.
inline std::uint64_t exec_divisor_reciprocal(const JitInst& in) noexcept {
    std::uint64_t bits;
    std::memcpy(&bits, &in.ic_method, sizeof bits);
    return bits;
}
inline std::uint32_t exec_remainder(std::uint32_t x, std::uint64_t reciprocal, std::uint32_t divisor) noexcept {
    __extension__ using Wide = unsigned __int128;
    return static_cast<std::uint32_t>((static_cast<Wide>(reciprocal * x) * divisor) >> 64);
}
// Such a branch's comparison keeps, in its native-window count, the
// constant as a whole number below 2^31 - 1 (a remainder by a divisor of
// 31 bits never reaches it, so it stands for every other constant), with
// the top bit set when it tests !=.
inline constexpr std::uint32_t kExecNeverRemainder = 0x7fffffffu;
inline constexpr std::uint32_t kExecRemainderNotEqual = 0x80000000u;
inline bool exec_remainder_holds(const JitInst& compare, std::uint32_t remainder) noexcept {
    const std::uint32_t w = static_cast<std::uint32_t>(compare.ic_native_regs);
    return (remainder == (w & kExecNeverRemainder)) != ((w & kExecRemainderNotEqual) != 0);
}
// A comparison whose next slot, in its frame, is a JUMP_IF_FALSE on its
// result keeps in its escape flag that it branches there at once, and
// whether it still stores the result (something after the branch reads it).
inline constexpr std::uint8_t kExecBranchesNext = 1;
inline constexpr std::uint8_t kExecBranchesNextStoring = 2;
inline std::uint8_t exec_branches_next(const JitInst& in) noexcept { return in.escape_flag; }
// A counted loop's stepping ADD keeps its loop head's position in the
// native-window count, which an ADD leaves unused, and a constant step's
// bits in the method-cache word (exec_load_immediate).
inline std::uint32_t exec_loop_head(const JitInst& in) noexcept { return static_cast<std::uint32_t>(in.ic_native_regs); }
// The slots of the head, from its first: CMP_GT d step zero; JUMP_IF_FALSE d
// (to the descending test); CMP_LTE d v end; JUMP_IF_FALSE d (past the
// loop); JUMP (to the body); CMP_GTE d v end; JUMP_IF_FALSE d (past the loop).
inline constexpr std::size_t kForHeadLength = 7;
// Such a jump keeps, in its native-window count (a jump has none), which
// orders its head's comparison accepts: bit 0 less, bit 1 equal, bit 2
// greater (CMP_LT 1, CMP_LTE 3, CMP_GT 4, CMP_GTE 6).
inline std::uint32_t exec_back_edge_orders(const JitInst& in) noexcept { return static_cast<std::uint32_t>(in.ic_native_regs); }
// A DOT_GET or DOT_SET keeps its dictionary site's index, which is also
// its class site's, in the copy's native-window count (native code reads
// only the instance caches there).
inline std::uint32_t exec_dict_site(const JitInst& in) noexcept { return static_cast<std::uint32_t>(in.ic_native_regs); }
// A METHOD_CALL keeps its method site's index in c, which the operation
// leaves unused; kNoMethodSite past the last index a 16-bit field holds.
inline constexpr std::uint16_t kNoMethodSite = 0xffff;
inline std::uint16_t exec_method_site(const JitInst& in) noexcept { return in.c; }
inline std::uint32_t exec_load_source(const JitInst& in) noexcept {
    return static_cast<std::uint32_t>(in.ic_native_regs);
}
inline std::uint64_t exec_load_immediate(const JitInst& in) noexcept {
    std::uint64_t bits;
    std::memcpy(&bits, &in.ic_method, sizeof bits);
    return bits;
}

struct ExecCode {
    std::vector<JitInst> code;
    std::vector<DictSite> dict_sites;  // one per DOT_GET and DOT_SET
    std::vector<FieldClassSite> field_sites;  // the same sites' classes, by the same index
    std::vector<MethodClassSite> method_sites;  // one per METHOD_CALL, up to kNoMethodSite
    DictKeyMemo key_memo;  // INDEX_GET and INDEX_SET with a string key on a dictionary
    PlainDictSeen plain_dict;  // the last dictionary `has` found no module key in
    bool addressed = false;  // every slot holds its handler's address
    // Activations of the loop running this copy; a replaced copy lives
    // until the last of them leaves.
    std::uint32_t users = 0;
    bool retired = false;
};

// Fills `out` from the chunk's code and constants (caches cleared), for a
// run where native code may run some of the chunk's frames, or none.
void build_exec_code(const JitChunk& chunk, ExecCode& out, bool native_may_run = false);

// Drops what the copy's sites learned about classes (a class changed).
void forget_exec_class_caches(ExecCode& exec) noexcept;

}  // namespace zevo::vm
