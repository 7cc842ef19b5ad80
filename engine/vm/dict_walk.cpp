#include "vm/dict_walk.h"

namespace zevo::vm {

namespace {

// Operations that change no dictionary's entries and run no script code:
// whatever a loop body made of them does, the walked dictionary keeps its
// keys and their order, so its keys may be taken as the loop goes.
bool leaves_dicts_alone(JitOp op) noexcept {
    switch (op) {
    case JitOp::LOAD_CONST:
    case JitOp::LOAD_NIL:
    case JitOp::LOAD_BOOL:
    case JitOp::MOVE:
    case JitOp::LOAD_GLOBAL:
    case JitOp::STORE_GLOBAL:
    case JitOp::LOAD_UPVAL:
    case JitOp::STORE_UPVAL:
    case JitOp::ADD:
    case JitOp::SUB:
    case JitOp::MUL:
    case JitOp::DIV:
    case JitOp::MOD:
    case JitOp::BIT_AND:
    case JitOp::BIT_OR:
    case JitOp::BIT_XOR:
    case JitOp::LSHIFT:
    case JitOp::RSHIFT:
    case JitOp::CMP_EQ:
    case JitOp::CMP_NEQ:
    case JitOp::CMP_LT:
    case JitOp::CMP_LTE:
    case JitOp::CMP_GT:
    case JitOp::CMP_GTE:
    case JitOp::NEG:
    case JitOp::BIT_NOT:
    case JitOp::LOGICAL_NOT:
    case JitOp::JUMP:
    case JitOp::JUMP_IF_FALSE:
    case JitOp::JUMP_IF_TRUE:
    case JitOp::MAKE_ARRAY:
    case JitOp::MAKE_DICT:
    case JitOp::INDEX_GET:
    case JitOp::DOT_GET:
    case JitOp::OP_IN:
    case JitOp::FOREACH_NEXT:
    case JitOp::DICT_KEYS:
    case JitOp::PRINT:
    case JitOp::PRINT_NO_NL:
    case JitOp::NOP:
    case JitOp::CLOSE_UPVALS: return true;
    default: return false;
    }
}

// Operations that write no register named by `a` (they read it, or have
// none there).
bool keeps_a(JitOp op) noexcept {
    switch (op) {
    case JitOp::JUMP:
    case JitOp::NOP:
    case JitOp::STORE_GLOBAL:
    case JitOp::STORE_UPVAL:
    case JitOp::JUMP_IF_FALSE:
    case JitOp::JUMP_IF_TRUE:
    case JitOp::PRINT:
    case JitOp::PRINT_NO_NL:
    case JitOp::CLOSE_UPVALS: return true;
    default: return false;
    }
}

bool is_jump(JitOp op) noexcept {
    return op == JitOp::JUMP || op == JitOp::JUMP_IF_FALSE || op == JitOp::JUMP_IF_TRUE || op == JitOp::FOREACH_NEXT;
}

// Whether register r lies in [first, first + count).
bool within(std::uint32_t r, std::uint32_t first, std::int64_t count) noexcept {
    return count > 0 && r >= first && static_cast<std::int64_t>(r - first) < count;
}

// Whether the instruction names register r in any way.
bool touches(const JitInst& in, std::uint32_t r) noexcept {
    if (in.a == r || in.b == r || in.c == r) return true;
    switch (in.opcode()) {
    case JitOp::MAKE_ARRAY: return within(r, in.b, in.aux);
    case JitOp::MAKE_DICT: return within(r, in.b, 2 * static_cast<std::int64_t>(in.aux));
    case JitOp::PRINT:
    case JitOp::PRINT_NO_NL: return within(r, in.a, in.aux);
    default: return false;
    }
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
        if (!leaves_dicts_alone(op) || touches(in, keys)) return {};
        key_read = key_read || touches(in, next.a);
        if (!keeps_a(op) && in.a == dict) return {};
        if (op == JitOp::FOREACH_NEXT && in.b == dict) return {};
        if (is_jump(op) && (in.aux < static_cast<std::int64_t>(head) || in.aux > static_cast<std::int64_t>(exit)))
            return {};
    }
    return {static_cast<std::uint32_t>(head), key_read};
}

}  // namespace zevo::vm
