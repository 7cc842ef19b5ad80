// The policies that leave code to the interpreter where native code would
// lose. Code that would mostly call into the interpreter: each such call
// builds a frame and enters the loop anew, which costs more than native
// code gains around it, while an interpreted caller reaches the same
// callee through its own cached sites. A call counts when it lies in a
// loop of this code, or when the code has no loop at all (then the calls
// are most of what it does). And code that builds a string in place.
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

}  // namespace

// Some instruction of [start, stop), outside the bodies nested in it, is
// one native code refuses: that code runs interpreted.
bool NativeCompiler::range_interpreted(std::uint64_t start, std::uint64_t stop) const {
    if (start >= stop || stop > chunk->code.size()) return false;
    const std::vector<std::uint8_t> nested = nested_bodies(start, stop);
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

bool NativeCompiler::calls_interpreted_code_often() const {
    const std::vector<std::uint8_t> nested = nested_bodies();
    // The loops: [target, jump] of every backward jump.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> loops;
    for (std::uint64_t j = begin; j < end; ++j) {
        const JitInst& in = chunk->code[j];
        if (nested[j - begin] || !is_jump(in.opcode()) || in.aux < 0) continue;
        const auto target = static_cast<std::uint64_t>(in.aux);
        if (target >= begin && target <= j) loops.emplace_back(target, j);
    }
    const auto counts = [&](std::uint64_t i) {
        if (loops.empty()) return true;
        for (const auto& [from, to] : loops)
            if (from <= i && i <= to) return true;
        return false;
    };
    for (std::uint64_t i = begin; i < end; ++i) {
        if (nested[i - begin]) continue;
        const JitInst& in = chunk->code[i];
        if (in.opcode() == JitOp::CALL_FUNC) {
            std::int64_t f = known_callee(in);
            if (f < 0) f = learned_callee(i, in);
            if (f < 0 || !counts(i)) continue;
            const JitFuncInfo& fn = chunk->functions[static_cast<std::size_t>(f)];
            if (fn.code_start == begin && fn.code_end == end) continue;  // itself
            if ((function_interpreted && function_interpreted(static_cast<std::int32_t>(f))) ||
                range_interpreted(fn.code_start, fn.code_end))
                return true;
        } else if (in.opcode() == JitOp::METHOD_CALL) {
            if (!counts(i)) continue;
            const JitMethodInfo* m = call_caches(i, in).ic_method;
            if (!m && in.str >= 0 && method_by_name) m = method_by_name(chunk->get_string(in.str));
            if (!m || (m->code_start == begin && m->code_end == end)) continue;
            if ((method_interpreted && method_interpreted(m)) || range_interpreted(m->code_start, m->code_end))
                return true;
        }
    }
    return false;
}

// The interpreter appends in place to a string that one register or
// global alone holds, where native code would copy it on every append
// (and would keep a global's string without releasing it).
bool NativeCompiler::builds_strings_in_place() const {
    if (!run_copy || run_copy->size() != chunk->code.size()) return false;
    const std::vector<std::uint8_t> nested = nested_bodies();
    for (std::uint64_t i = begin; i < end; ++i)
        if (!nested[i - begin] && zevo::vm::exec_leaves_to_interpreter((*run_copy)[i])) return true;
    return false;
}
