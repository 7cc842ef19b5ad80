#include "jit/native_compiler.h"

namespace {

// The argc register of the default-argument marker at `at`, or -1.
long marker_register(const JitChunk& chunk, std::uint64_t at, std::uint16_t kind,
                     std::uint64_t param_count) {
    if (at >= chunk.code.size() || param_count > 65535) return -1;
    const JitInst& in = chunk.code[at];
    if (in.opcode() != JitOp::NOP || in.aux != kDefaultArgMarker || in.str != -1) return -1;
    if (in.b != kind || in.c != static_cast<std::uint16_t>(param_count)) return -1;
    return in.a;
}

}  // namespace

NativeCompiler::NativeCompiler(const JitChunk& c, const JitFuncInfo& fn, bool is_top)
    : chunk(&c),
      begin(fn.code_start),
      end(fn.code_end),
      top(is_top),
      scratch_base(fn.scratch_base),
      scratch_count(fn.scratch_count),
      reuse_flag_reg(fn.reuse_flag_reg),
      param_count(fn.params.size()) {
    std::uint32_t base = fn.scratch_count != 0 ? fn.scratch_base : (fn.nregs != 0 ? fn.nregs : 32u);
    std::uint64_t needed = param_count;
    const long argc_reg = marker_register(c, begin, 0, param_count);
    if (argc_reg >= 0 && static_cast<std::uint64_t>(argc_reg) + 1 > needed) needed = argc_reg + 1;
    if (reuse_flag_reg != kNoRegister && reuse_flag_reg + 1u > needed) needed = reuse_flag_reg + 1u;
    register_count = needed > base ? static_cast<std::uint32_t>(needed) : base;
}

NativeCompiler::NativeCompiler(const JitChunk& c, std::uint64_t b, std::uint64_t e,
                               std::uint64_t params, std::uint32_t regs, bool method)
    : chunk(&c),
      begin(b),
      end(e),
      register_count(regs),
      param_count(params),
      is_method(method ? 1 : 0) {}

NativeCompiler::~NativeCompiler() = default;

std::unique_ptr<NativeFunc> NativeCompiler::compile() { return nullptr; }
