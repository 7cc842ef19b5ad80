// Shared helpers of the VM tests: compile source text, run it on a fresh VM
// and capture what it wrote and how it failed.
#pragma once

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bytecode/compiler.h"
#include "bytecode/dump.h"
#include "frontend/parser.h"
#include "vm/gc.h"
#include "vm/vm.h"

namespace zevo_vm_test {

struct RunOutcome {
    std::string out;
    std::string err;
    bool threw = false;          // a JitThrow escaped the run
    std::string message;         // its message
    int line = 0;                // its line
    Value value;                 // its thrown value
    std::vector<StackFrameInfo> frames;
    bool host_exception = false;
    std::string result;          // display text of run's result
};

class StreamCapture {
public:
    StreamCapture() : out_(std::cout.rdbuf(out_text_.rdbuf())), err_(std::cerr.rdbuf(err_text_.rdbuf())) {}
    ~StreamCapture() {
        std::cout.rdbuf(out_);
        std::cerr.rdbuf(err_);
    }
    std::string out() const { return out_text_.str(); }
    std::string err() const { return err_text_.str(); }

private:
    std::ostringstream out_text_, err_text_;
    std::streambuf* out_;
    std::streambuf* err_;
};

inline JitChunk compile_program(const std::string& source) {
    Parser parser;
    std::unique_ptr<ZevoBlock> program = parser.parse_source(source);
    JitCompiler compiler;
    return compiler.compile(program.get(), "");
}

inline RunOutcome run_chunk(JitVM& vm, JitChunk& chunk) {
    RunOutcome r;
    StreamCapture capture;
    try {
        r.result = vm.run(chunk).to_str();
    } catch (const JitThrow& e) {
        r.threw = true;
        r.message = e.message;
        r.line = e.line;
        r.value = e.value;
        r.frames = e.frames;
    }
    r.host_exception = vm.host_exception;
    r.out = capture.out();
    r.err = capture.err();
    return r;
}

inline RunOutcome run_source(const std::string& source, bool trace = false) {
    JitChunk chunk = compile_program(source);
    auto vm = std::make_unique<JitVM>();
    vm->trace = trace;
    RunOutcome r = run_chunk(*vm, chunk);
    EXPECT_EQ(vm->frame_count, 0u) << source;
    EXPECT_EQ(vm->top, 0u) << source;
    return r;
}

// The heap is process-wide: free it after every test.
class VmTest : public ::testing::Test {
protected:
    void TearDown() override { GC::shutdown(); }
};

}  // namespace zevo_vm_test
