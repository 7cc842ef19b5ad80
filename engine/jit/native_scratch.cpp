/*
 * Appends a block of scratch registers to the frames of functions and methods that contain a
 * METHOD_CALL; the scalar planner puts its renamed values there. The block begins at the old
 * register count, so register numbers already in the code stay valid. A separate query recognises
 * the marker instruction that names the argument-count register.
 */
#include "jit/native_scratch.h"

#include <cstdint>

namespace {

// Largest frame that still has room for the scratch block.
constexpr std::uint32_t kMaxFrameForScratch = 65535u - kNativeScratchRegs;

// True when [start, end) is a valid range of the chunk and holds a METHOD_CALL.
bool range_has_method_call(const JitChunk& chunk, std::uint64_t start, std::uint64_t end) noexcept {
    if (start > end || end > chunk.code.size()) return false;
    for (std::uint64_t i = start; i < end; ++i) {
        if (chunk.code[i].opcode() == JitOp::METHOD_CALL) return true;
    }
    return false;
}

}  // namespace

void jit_prepare_native_scratch(JitChunk& chunk) noexcept {
    for (JitFuncInfo& fn : chunk.functions) {
        if (fn.scratch_count != 0) {
            fn.reuse_flag_reg = fn.scratch_base;
            continue;
        }
        if (!range_has_method_call(chunk, fn.code_start, fn.code_end)) continue;
        // With 160 scratch registers the limit is 65375, which grows to exactly 65535. A larger
        // frame would wrap in the 16-bit cast below, so it goes without a block.
        if (fn.nregs > kMaxFrameForScratch) continue;
        fn.scratch_base = fn.nregs;
        fn.scratch_count = kNativeScratchRegs;
        fn.reuse_flag_reg = fn.nregs;
        fn.nregs = static_cast<std::uint16_t>(fn.nregs + kNativeScratchRegs);
    }
    for (JitClassInfo& cls : chunk.classes) {
        for (auto& [name, m] : cls.methods) {
            if (m.scratch_count != 0) continue;
            if (!range_has_method_call(chunk, m.code_start, m.code_end)) continue;
            if (m.nregs > kMaxFrameForScratch) continue;
            m.scratch_base = m.nregs;
            m.scratch_count = kNativeScratchRegs;
            m.nregs = static_cast<std::uint16_t>(m.nregs + kNativeScratchRegs);
        }
    }
}

int jit_default_arg_count_reg(const JitChunk& chunk, std::uint64_t index, std::uint16_t kind,
                              std::uint64_t param_count) noexcept {
    // Refusing larger counts here keeps the 16-bit cast below from matching a truncated value.
    if (index >= chunk.code.size() || param_count > 65535) return -1;
    const JitInst& in = chunk.code[index];
    if (in.opcode() != JitOp::NOP || in.aux != kDefaultArgMarker || in.str != -1) return -1;
    if (in.b != kind || in.c != static_cast<std::uint16_t>(param_count)) return -1;
    return in.a;
}
