// Native x86-64 compilation of one instruction range (the whole top level,
// a function or a method). Until the code generator exists every range is
// reported as not compilable, and the interpreter keeps running it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bytecode/chunk.h"

// The product of a successful compile.
struct NativeFunc {
    JitNativeEntry entry = nullptr;
    std::uint8_t used_guarded_record_scalar_replacement = 0;
    std::uint8_t used_no_alias_record_reuse = 0;
    std::int32_t register_count = 0;  // the frame size callers must give the entry
    std::vector<std::unique_ptr<JitInst>> instruction_copies;
};

class NativeCompiler {
public:
    // Functions (and the top level, with a synthetic record): the record's
    // range, register count and scratch fields. May throw; callers treat an
    // exception like a failed compile.
    NativeCompiler(const JitChunk& chunk, const JitFuncInfo& fn, bool top);
    // Methods: the interpreter sets the state up directly.
    NativeCompiler(const JitChunk& chunk, std::uint64_t begin, std::uint64_t end,
                   std::uint64_t param_count, std::uint32_t register_count, bool is_method);
    ~NativeCompiler();

    NativeCompiler(const NativeCompiler&) = delete;
    NativeCompiler& operator=(const NativeCompiler&) = delete;

    // Null: the range is not compilable (always, for now).
    std::unique_ptr<NativeFunc> compile();

    const JitChunk* chunk = nullptr;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    bool top = false;
    std::uint16_t scratch_base = 0;
    std::uint16_t scratch_count = 0;
    std::uint16_t reuse_flag_reg = kNoRegister;
    std::uint32_t register_count = 0;
    std::uint64_t param_count = 0;
    std::uint8_t is_method = 0;
};
