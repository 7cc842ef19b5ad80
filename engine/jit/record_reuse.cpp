// The top-level reuse site test: `p is f(p, ...)` where the record held in
// the global p can be reached no other way, so f may write its result into
// that record instead of allocating one. The test is syntactic and
// conservative: any way the record could escape (a copy kept elsewhere, a
// print, a container, a function that reads the global) rules it out.
#include <cstdlib>
#include <vector>

#include "jit/native_compiler.h"

namespace {

bool global_used_in(const JitChunk& chunk, std::uint64_t start, std::uint64_t stop, std::int32_t g) {
    for (std::uint64_t i = start; i < stop && i < chunk.code.size(); ++i) {
        const JitInst& in = chunk.code[i];
        if ((in.opcode() == JitOp::LOAD_GLOBAL || in.opcode() == JitOp::STORE_GLOBAL) && in.aux == g) return true;
    }
    return false;
}

// Which registers may hold the record; registers at or above the top
// level's count are never tainted.
class Taint {
public:
    explicit Taint(std::uint32_t n) : held_(n, 0) {}
    bool operator()(std::uint32_t r) const { return (r & 0xFFFFu) < held_.size() && held_[r & 0xFFFFu]; }
    void set(std::uint32_t r, bool on) {
        if ((r & 0xFFFFu) < held_.size()) held_[r & 0xFFFFu] = on ? 1 : 0;
    }
    bool any(std::uint32_t from, std::int64_t count) const {
        for (std::int64_t k = 0; k < count; ++k)
            if ((*this)(from + static_cast<std::uint32_t>(k))) return true;
        return false;
    }

private:
    std::vector<std::uint8_t> held_;
};

}  // namespace

int NativeCompiler::top_level_record_reuse_reg(std::uint64_t index, const JitInst& call) const {
    if (!top || std::getenv("ZEVO_JIT_DISABLE_SCALAR") || std::getenv("ZEVO_JIT_DISABLE_REUSE")) return -1;
    const std::vector<JitInst>& code = chunk->code;
    if (call.opcode() != JitOp::CALL_FUNC || call.aux <= 0 || index + 1 >= code.size()) return -1;
    const JitInst& store = code[index + 1];
    if (store.opcode() != JitOp::STORE_GLOBAL || store.a != call.a || store.aux < 0) return -1;
    const std::int32_t g = store.aux;
    const std::uint32_t n = chunk->top_regs != 0 ? chunk->top_regs : 1u;
    if (call.c >= n) return -1;

    std::vector<std::uint8_t> in_body(code.size(), 0);
    const auto mark = [&](std::uint64_t start, std::uint64_t stop) {
        for (std::uint64_t i = start; i < stop && i < code.size(); ++i) in_body[i] = 1;
    };
    for (const JitFuncInfo& fn : chunk->functions) {
        if (global_used_in(*chunk, fn.code_start, fn.code_end, g)) return -1;
        mark(fn.code_start, fn.code_end);
    }
    for (const JitClassInfo& cls : chunk->classes)
        for (const auto& [name, m] : cls.methods) {
            if (global_used_in(*chunk, m.code_start, m.code_end, g)) return -1;
            mark(m.code_start, m.code_end);
        }

    Taint t(n);
    bool site_tainted = false;
    for (std::uint64_t i = 0; i < code.size(); ++i) {
        if (in_body[i]) continue;
        const JitInst& in = code[i];
        const JitOp op = in.opcode();
        const auto clean_a = [&] { t.set(in.a, false); };
        switch (op) {
        case JitOp::USE_LIB:
        case JitOp::HALT:
        case JitOp::NOP: break;
        case JitOp::MOVE: t.set(in.a, t(in.b)); break;
        case JitOp::LOAD_GLOBAL: t.set(in.a, in.aux == g); break;
        case JitOp::STORE_GLOBAL:
            if (t(in.a) && in.aux != g) return -1;
            break;
        case JitOp::STORE_UPVAL:
        case JitOp::INDEX_SET:
        case JitOp::DOT_SET:
            if (t(in.a) || t(in.b) || t(in.c)) return -1;
            break;
        case JitOp::CALL_FUNC:
            if (in.aux > 0) {
                for (std::int32_t k = 0; k < in.aux; ++k) {
                    if (!t(static_cast<std::uint32_t>(in.c) + static_cast<std::uint32_t>(k))) continue;
                    if (i == index && k == 0)
                        site_tainted = true;
                    else
                        return -1;
                }
            }
            clean_a();
            break;
        case JitOp::CALL_BUILTIN:
        case JitOp::MAKE_ARRAY:
            if (in.aux < 0 || t.any(in.b, in.aux)) return -1;
            clean_a();
            break;
        case JitOp::METHOD_CALL:
            if (in.aux < 0 || t(in.b) || t.any(static_cast<std::uint32_t>(in.b) + 1, in.aux)) return -1;
            clean_a();
            break;
        case JitOp::MAKE_DICT:
            if ((in.aux & 0x40000000) != 0 || t.any(in.b, 2 * static_cast<std::int64_t>(in.aux))) return -1;
            clean_a();
            break;
        case JitOp::PRINT:
        case JitOp::PRINT_NO_NL:
            if (in.aux < 0 || t.any(in.a, in.aux)) return -1;
            break;
        case JitOp::LOAD_CONST:
        case JitOp::LOAD_NIL:
        case JitOp::LOAD_BOOL:
        case JitOp::DOT_GET:
        case JitOp::NEW_INSTANCE:
        case JitOp::MAKE_LAMBDA:
        case JitOp::DICT_KEYS: clean_a(); break;
        default:
            if ((op >= JitOp::ADD && op <= JitOp::LOGICAL_NOT) || op == JitOp::INDEX_GET) {
                if (t(in.b) || t(in.c)) return -1;
                clean_a();
            }
            // Everything else (jumps, returns, definitions, try blocks,
            // upvalue loads, super calls) moves no value between registers.
            break;
        }
    }
    return site_tainted ? static_cast<int>(call.c) : -1;
}
