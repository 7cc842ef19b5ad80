#include "vm/dict_walk.h"

namespace zevo::vm {

namespace {

// Whether register r lies in [first, first + count).
bool within(std::uint32_t r, std::uint32_t first, std::int64_t count) noexcept {
    return count > 0 && r >= first && static_cast<std::int64_t>(r - first) < count;
}

// Whether the instruction names register r in any way.
bool touches(const JitInst& in, std::uint32_t r) noexcept {
    const RegisterRun run = jit_op_counted_run(in);
    return in.a == r || in.b == r || in.c == r || within(r, run.first, run.count);
}

}  // namespace

// The shape the compiler gives `for k, v in d`: DICT_KEYS keys, d; the
// position's load; FOREACH_NEXT k, position, keys; INDEX_GET v, d, k; the
// body; JUMP back to the FOREACH_NEXT. The body must neither name the key
// array's register nor write the dictionary's, and every jump in it must
// stay in the loop or leave it by its exit. A body that never names the
// key's register needs no key string.
LazyWalkLoop lazy_walk_loop(const JitInst* code, std::size_t size, std::size_t at) noexcept {
    const std::uint32_t keys = code[at].a;
    const std::uint32_t dict = code[at].b;
    if (keys == dict) return {};
    std::size_t head = at + 1;
    for (; head < size && head <= at + 3; ++head) {
        const JitInst& in = code[head];
        if (in.opcode() == JitOp::FOREACH_NEXT) break;
        if (in.opcode() != JitOp::LOAD_CONST && in.opcode() != JitOp::LOAD_NIL && in.opcode() != JitOp::MOVE)
            return {};
        if (in.a == keys || in.a == dict) return {};
    }
    if (head >= size || head > at + 3 || head > INT32_MAX) return {};
    const JitInst& next = code[head];
    if (next.c != keys || next.a == keys || next.a == dict || next.b == keys || next.b == dict) return {};
    if (next.aux < 0) return {};
    const std::size_t exit = static_cast<std::size_t>(next.aux);
    if (exit <= head + 2 || exit > size) return {};
    const JitInst& read = code[head + 1];
    if (read.opcode() != JitOp::INDEX_GET || read.b != dict || read.c != next.a || read.a == keys || read.a == dict)
        return {};
    const JitInst& back = code[exit - 1];
    if (back.opcode() != JitOp::JUMP || back.aux != static_cast<std::int32_t>(head)) return {};
    bool key_read = false;
    for (std::size_t i = head + 2; i < exit; ++i) {
        const JitInst& in = code[i];
        const JitOp op = in.opcode();
        // Whatever the body does leaves every dictionary its keys and their
        // order, so the walked one's keys may be taken as the loop goes.
        if (in.op >= kJitOpCount || !jit_op_keeps_dicts(op) || touches(in, keys)) return {};
        key_read = key_read || touches(in, next.a);
        if (jit_op_field_write(in) == static_cast<int>(dict)) return {};
        if (op == JitOp::FOREACH_NEXT && in.b == dict) return {};
        if (jit_op_branches(op) &&
            (in.aux < static_cast<std::int64_t>(head) || in.aux > static_cast<std::int64_t>(exit)))
            return {};
    }
    return {static_cast<std::uint32_t>(head), key_read};
}

}  // namespace zevo::vm
