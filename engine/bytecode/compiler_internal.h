// Helpers shared by the compiler's source files; not part of its interface.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bytecode/compiler.h"

// Counts the nesting of compile_stmt / compile_expr calls and refuses to go
// deeper than kMaxDepth, so a deep tree is an error and not a stack overflow.
class JitCompiler::DepthGuard {
public:
    explicit DepthGuard(JitCompiler& c) : c_(c) {
        if (c_.depth_ >= kMaxDepth) {
            throw std::runtime_error("program nesting too deep to compile (max " +
                                     std::to_string(kMaxDepth) + " levels)");
        }
        ++c_.depth_;
    }
    ~DepthGuard() { --c_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    JitCompiler& c_;
};

// Makes a new env current for a callable's body. The body gets its own loop
// stack and try count: a break or continue in it can never reach a loop of
// the enclosing code, and no jump leaves one callable's instructions.
class JitCompiler::CallableScope {
public:
    CallableScope(JitCompiler& c, CompilerEnv& inner)
        : c_(c), outer_env_(c.env), outer_try_(c.try_depth_), outer_loops_(std::move(c.loop_stack)) {
        c_.loop_stack.clear();
        c_.try_depth_ = 0;
        c_.env = &inner;
    }
    ~CallableScope() {
        c_.env = outer_env_;
        c_.try_depth_ = outer_try_;
        c_.loop_stack = std::move(outer_loops_);
    }
    CallableScope(const CallableScope&) = delete;
    CallableScope& operator=(const CallableScope&) = delete;

private:
    JitCompiler& c_;
    CompilerEnv* outer_env_;
    int outer_try_;
    std::vector<LoopCtx> outer_loops_;
};
