// The policies that leave code to the interpreter where native code would
// lose. Code that would mostly call into the interpreter: each such call
// builds a frame and enters the loop anew, which costs more than native
// code gains around it, while an interpreted caller reaches the same
// callee through its own cached sites. A call counts when it lies in a
// loop of this code, or when the code has no loop at all (then the calls
// are most of what it does). Code that builds a string in place. And a
// short function without a loop that only interpreted code calls: the
// interpreter enters it for less than it pays to enter native code.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "jit/native_compiler.h"
#include "vm/exec_building.h"

namespace {

bool is_jump(JitOp op) noexcept {
    return op == JitOp::JUMP || op == JitOp::JUMP_IF_FALSE || op == JitOp::JUMP_IF_TRUE;
}

// Longer loop-free code gains enough per call to pay for its entry.
constexpr std::uint64_t kShortBody = 48;

// How many callees deep a decline is foreseen.
constexpr int kPredictedDepth = 2;

// Code defines a nested body where it makes its closure or class.
bool defines_bodies(const JitChunk& chunk, std::uint64_t start, std::uint64_t stop) {
    for (std::uint64_t i = start; i < stop; ++i) {
        const JitOp op = chunk.code[i].opcode();
        if (op == JitOp::MAKE_LAMBDA || op == JitOp::DEF_FUNC || op == JitOp::DEF_CLASS) return true;
    }
    return false;
}

}  // namespace

// The bodies nested in [start, stop), for the policies alone: a short
// callee that defines none is not matched against every body of the chunk
// (each compile asks this of several callees).
std::vector<std::uint8_t> NativeCompiler::policy_bodies(std::uint64_t start, std::uint64_t stop) const {
    if (!defines_bodies(*chunk, start, stop)) return std::vector<std::uint8_t>(stop - start, 0);
    return nested_bodies(start, stop);
}

// Some instruction of [start, stop), outside the bodies nested in it, is
// one native code refuses: that code runs interpreted.
bool NativeCompiler::range_interpreted(std::uint64_t start, std::uint64_t stop) const {
    if (start >= stop || stop > chunk->code.size()) return false;
    const std::vector<std::uint8_t> nested = policy_bodies(start, stop);
    for (std::uint64_t i = start; i < stop; ++i)
        if (!nested[i - start] && refuses(chunk->code[i])) return true;
    return false;
}

// The function the interpreter's copy of the site last called (a closure
// in a register, which no name tells); -1 when it has seen none.
std::int64_t NativeCompiler::learned_callee(std::uint64_t index, const JitInst& in) const {
    const JitInst& learned = caches_of(index, in);
    if (&learned == &in || learned.ic_class || learned.ic_slot < 0 ||
        static_cast<std::size_t>(learned.ic_slot) >= chunk->functions.size())
        return -1;
    return learned.ic_slot;
}

bool NativeCompiler::calls_interpreted_code_often() const { return range_calls_interpreted_often(begin, end, 0); }

// A callee runs interpreted when its compile failed or was declined, when
// it holds an instruction native code refuses, or when it has not been
// compiled yet but will be declined for calling interpreted code itself
// (asked a few callees deep): a caller compiled first must not count on it.
bool NativeCompiler::callee_interpreted(std::uint64_t start, std::uint64_t stop, bool known, int depth) const {
    if (known || range_interpreted(start, stop)) return true;
    return depth < kPredictedDepth && range_calls_interpreted_often(start, stop, depth + 1);
}

bool NativeCompiler::range_calls_interpreted_often(std::uint64_t start, std::uint64_t stop, int depth) const {
    if (start >= stop || stop > chunk->code.size()) return false;
    const std::vector<std::uint8_t> nested = policy_bodies(start, stop);
    // The loops: [target, jump] of every backward jump.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> loops;
    for (std::uint64_t j = start; j < stop; ++j) {
        const JitInst& in = chunk->code[j];
        if (nested[j - start] || !is_jump(in.opcode()) || in.aux < 0) continue;
        const auto target = static_cast<std::uint64_t>(in.aux);
        if (target >= start && target <= j) loops.emplace_back(target, j);
    }
    const auto counts = [&](std::uint64_t i) {
        if (loops.empty()) return true;
        for (const auto& [from, to] : loops)
            if (from <= i && i <= to) return true;
        return false;
    };
    // Calls of this code itself, or of the code being compiled, run here.
    const auto here = [&](std::uint64_t from, std::uint64_t to) {
        return (from == start && to == stop) || (from == begin && to == end);
    };
    for (std::uint64_t i = start; i < stop; ++i) {
        if (nested[i - start]) continue;
        const JitInst& in = chunk->code[i];
        if (in.opcode() == JitOp::CALL_FUNC) {
            std::int64_t f = known_callee(in);
            if (f < 0) f = learned_callee(i, in);
            if (f < 0 || !counts(i)) continue;
            const JitFuncInfo& fn = chunk->functions[static_cast<std::size_t>(f)];
            if (here(fn.code_start, fn.code_end)) continue;
            const bool known = function_interpreted && function_interpreted(static_cast<std::int32_t>(f));
            if (callee_interpreted(fn.code_start, fn.code_end, known, depth)) return true;
        } else if (in.opcode() == JitOp::METHOD_CALL) {
            if (!counts(i)) continue;
            const JitMethodInfo* m = call_caches(i, in).ic_method;
            if (!m && in.str >= 0 && method_by_name) m = method_by_name(chunk->get_string(in.str));
            if (!m || here(m->code_start, m->code_end)) continue;
            const bool known = method_interpreted && method_interpreted(m);
            if (callee_interpreted(m->code_start, m->code_end, known, depth)) return true;
        }
    }
    return false;
}

// The interpreter appends in place to a string that one register or
// global alone holds, where native code would copy it on every append
// (and would keep a global's string without releasing it).
bool NativeCompiler::builds_strings_in_place() const {
    if (!run_copy || run_copy->size() != chunk->code.size()) return false;
    const std::vector<std::uint8_t> nested = policy_bodies(begin, end);
    for (std::uint64_t i = begin; i < end; ++i)
        if (!nested[i - begin] && zevo::vm::exec_leaves_to_interpreter((*run_copy)[i])) return true;
    return false;
}

bool NativeCompiler::serves_interpreted_callers_only() const {
    if (top || is_method) return false;
    std::int64_t self = -1;
    for (std::size_t f = 0; f < chunk->functions.size() && self < 0; ++f)
        if (chunk->functions[f].code_start == begin && chunk->functions[f].code_end == end)
            self = static_cast<std::int64_t>(f);
    // Named functions stay as they are: sites not run yet call them by name.
    if (self < 0 || !chunk->functions[static_cast<std::size_t>(self)].name.empty()) return false;
    const std::vector<std::uint8_t> nested = policy_bodies(begin, end);
    std::uint64_t length = 0;
    for (std::uint64_t j = begin; j < end; ++j) {
        if (nested[j - begin]) continue;
        const JitInst& in = chunk->code[j];
        if (is_jump(in.opcode()) && in.aux >= 0 && static_cast<std::uint64_t>(in.aux) <= j) return false;
        if (++length > kShortBody) return false;
    }

    // Whether the body around call site i (the innermost function or
    // method, else the top level) runs native code.
    const auto runs_native = [&](std::uint64_t i) {
        std::uint64_t start = 0, stop = chunk->code.size();
        std::int64_t function = -1;
        const auto around = [&](std::uint64_t from, std::uint64_t to, std::int64_t f) {
            if (from <= i && i < to && from >= start && to <= stop && (from > start || to < stop)) {
                start = from;
                stop = to;
                function = f;
            }
        };
        for (std::size_t f = 0; f < chunk->functions.size(); ++f)
            around(chunk->functions[f].code_start, chunk->functions[f].code_end, static_cast<std::int64_t>(f));
        for (const JitClassInfo& cls : chunk->classes)
            for (const auto& [name, m] : cls.methods) around(m.code_start, m.code_end, -1);
        if (start == begin && stop == end) return true;  // calls itself
        if (function >= 0 && function_interpreted && function_interpreted(static_cast<std::int32_t>(function)))
            return false;
        return !range_interpreted(start, stop);
    };
    // Its callers: the sites whose interpreted copy last called it (a
    // lambda has no name a site could call it by).
    bool called = false;
    for (std::uint64_t i = 0; i < chunk->code.size(); ++i) {
        const JitInst& in = chunk->code[i];
        if (in.opcode() != JitOp::CALL_FUNC || learned_callee(i, in) != self) continue;
        if (runs_native(i)) return false;
        called = true;
    }
    return called;
}
