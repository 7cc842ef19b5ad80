// Calls, returns, closures, frames, the frame limit, stack traces, calls
// from native code and the collector roots of running frames.
#include "vm/vm_test_support.h"

#include "vm/objects.h"

namespace {

using zevo_vm_test::compile_program;
using zevo_vm_test::run_chunk;
using zevo_vm_test::run_source;
using zevo_vm_test::VmTest;

// Checks how calls enter and leave frames, by three routes: whole scripts through run_source,
// compiled or hand-built chunks on a VM the test keeps, and direct calls to VM methods. Keeping
// the VM lets a test read globals, stack, frame_count and top after the run. The last two must be
// back at zero once a run or native call ends, also after an error. A native call needs
// current_chunk set first, so those tests set it by hand and clear it afterwards.
struct OutputCase {
    const char* source;
    const char* out;
};

TEST_F(VmTest, CallsBindArgumentsAndDefaults) {
    // A missing argument takes its default, so f(1) is 1 + 2 = 3. Without a default it reads nil,
    // and a function that ends without a return also gives nil.
    const OutputCase cases[] = {
        {"func f(a, b is 2) do\n  return a + b\nend\nprint(f(1), \" \", f(1, 5))", "3 6\n"},
        {"func f(a, b) do\n  return b\nend\nprint(f(1))", "nil\n"},
        {"func f() do\nend\nprint(f())", "nil\n"},
        {"func fib(n) do\n  if n < 2 then\n    return n\n  end\n  return fib(n - 1) + fib(n - 2)\nend\nprint(fib(20))",
         "6765\n"},
        {"add is |x, y is 10| x + y\nprint(add(1), \" \", add(1, 2))", "11 3\n"},
    };
    for (const OutputCase& c : cases) {
        const auto r = run_source(c.source);
        EXPECT_FALSE(r.threw) << c.source << ": " << r.message;
        EXPECT_EQ(r.out, c.out) << c.source;
    }
}

TEST_F(VmTest, ClosuresShareCapturedVariables) {
    // Traced by hand: inc runs once inside make and twice after it returned, so get prints 1 and
    // then 3. In the second script f() turns x from 1 into 10 and g(), the same closure, makes it
    // 100. In the third, a is called three times and b once, which gives 3 and 1.
    const OutputCase cases[] = {
        // Two closures over one local share one upvalue, before and after
        // the frame that owns the local returns.
        {"func make() do\n  n is 0\n  inc is func() do\n    n is n + 1\n  end\n  get is || n\n  inc()\n  print(get())\n  return [inc, get]\nend\n"
         "p is make()\ninc is p[0]\nget is p[1]\ninc()\ninc()\nprint(get())",
         "1\n3\n"},
        // A closure inside a closure shares the enclosing closure's upvalue.
        {"func outer() do\n  x is 1\n  func mid() do\n    func inner() do\n      x is x * 10\n      return x\n    end\n    return inner\n  end\n"
         "  f is mid()\n  f()\n  return f\nend\ng is outer()\nprint(g())",
         "100\n"},
        // Each call gets its own captured variable.
        {"func counter() do\n  c is 0\n  return func() do\n    c is c + 1\n    return c\n  end\nend\n"
         "a is counter()\nb is counter()\na()\na()\nprint(a(), \" \", b())",
         "3 1\n"},
    };
    for (const OutputCase& c : cases) {
        const auto r = run_source(c.source);
        EXPECT_FALSE(r.threw) << c.source << ": " << r.message;
        EXPECT_EQ(r.out, c.out) << c.source;
    }
}

TEST_F(VmTest, RecursionStopsAtTheFrameLimitWithATrace) {
    // The top level holds the first frame record: 511 nested calls fit.
    const auto ok = run_source("func d(n) do\n  if n == 0 then\n    return 0\n  end\n  return d(n - 1) + 1\nend\nprint(d(510))");
    EXPECT_FALSE(ok.threw) << ok.message;
    // d(510) calls down to d(0), which is 511 calls; with the top level they fill all 512 records.
    EXPECT_EQ(ok.out, "510\n");

    const auto r = run_source("func d(n) do\n  if n == 0 then\n    return 0\n  end\n  return d(n - 1) + 1\nend\nprint(d(511))");
    ASSERT_TRUE(r.threw);
    EXPECT_EQ(r.message, "[E500] 스택 오버플로우");
    EXPECT_EQ(r.line, 5);
    // The call that failed never got a record, so the trace holds 511 frames of d and one of
    // <main>.
    ASSERT_EQ(r.frames.size(), 512u);
    EXPECT_EQ(r.frames.front().function, "d");
    EXPECT_EQ(r.frames.front().line, 5u);
    EXPECT_EQ(r.frames.back().function, "<main>");
    EXPECT_EQ(r.frames.back().line, 7u);

    // Caught by a try at the top, the run goes on.
    const auto caught = run_source(
        "func d(n) do\n  return d(n + 1)\nend\ntry\n  d(0)\ncatch e\n  print(e)\nend\nprint(\"on\")");
    EXPECT_FALSE(caught.threw) << caught.message;
    EXPECT_EQ(caught.out, "[E500] 스택 오버플로우\non\n");
}

TEST_F(VmTest, UncaughtErrorsListFramesInnermostFirst) {
    const auto r = run_source(
        "func a() do\n  return 1 / 0\nend\nfunc b() do\n  return a()\nend\nfunc c() do\n  return b()\nend\nc()");
    ASSERT_TRUE(r.threw);
    EXPECT_EQ(r.message, "[E202] division by zero");
    ASSERT_EQ(r.frames.size(), 4u);
    const char* names[] = {"a", "b", "c", "<main>"};
    const std::uint32_t lines[] = {2, 5, 8, 10};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.frames[i].function, names[i]);
        EXPECT_EQ(r.frames[i].line, lines[i]);
    }
}

TEST_F(VmTest, FrameRegisterCounts) {
    JitChunk chunk;
    chunk.code.push_back(JitInst(JitOp::NOP, 5, 0, 2, kDefaultArgMarker, -1, 1));
    JitFuncInfo three;
    three.params = {"a", "b", "c"};
    three.code_start = 99;  // outside the code: no marker
    // nregs is not set here, so the count does not go below 32 however few parameters there are.
    // The next case shows that 40 parameters raise it to 40.
    EXPECT_EQ(JitVM::function_frame_regs(chunk, three), 32u);
    JitFuncInfo many;
    many.params.resize(40);
    many.code_start = 99;
    EXPECT_EQ(JitVM::function_frame_regs(chunk, many), 40u);
    JitFuncInfo marked;
    marked.params = {"a", "b"};
    marked.nregs = 3;
    marked.code_start = 0;
    // With nregs set to 3 the minimum of 32 no longer applies. The marker at code_start writes
    // register 5, though, so the frame needs registers 0 to 5, which makes six.
    EXPECT_EQ(JitVM::function_frame_regs(chunk, marked), 6u);

    // The marker register receives the passed count, even when defaults
    // fill the rest.
    Value regs[8];
    const Value args[] = {Value::number(1), Value::number(2)};
    JitVM::bind_function_args(chunk, marked, regs, args, 2);
    EXPECT_EQ(regs[5].as_num(), 2.0);
    // regs is reused from the call above, where both arguments were bound. Register 1 reading nil
    // therefore shows that binding overwrites a parameter that was not passed instead of leaving
    // the old value there.
    JitVM::bind_function_args(chunk, marked, regs, args, 1);
    EXPECT_EQ(regs[5].as_num(), 1.0);
    EXPECT_TRUE(regs[1].is_nil());

    // A method marker has b = 1 and the receiver in register 0.
    JitMethodInfo m;
    m.params = {"x", "y"};
    m.code_start = 0;
    EXPECT_EQ(JitVM::method_frame_regs(chunk, m), 32u);
    chunk.code[0].b = 1;
    // The count above was taken before nregs was set, hence 32. Now the marker's register 5
    // outweighs the 2 and gives 6, as for functions.
    m.nregs = 2;
    EXPECT_EQ(JitVM::method_frame_regs(chunk, m), 6u);
}

TEST_F(VmTest, UnwrittenRegistersReadAsZero) {
    auto vm = std::make_unique<JitVM>();
    const std::uint64_t base = vm->alloc_frame_regs(4, 1);
    for (std::uint64_t i = 0; i < 4; ++i) EXPECT_EQ(vm->stack[base + i].bits, Value::number(0).bits);
    try {
        // Four slots are already handed out, so a request for the whole stack cannot fit. The
        // second argument is the script line that the error reports.
        vm->alloc_frame_regs(JitVM::kStackSlots, 3);
        ADD_FAILURE() << "no overflow";
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "[E500] 스택 오버플로우");
        EXPECT_EQ(e.line, 3);
    }
}

TEST_F(VmTest, CallCallableFromNativeCode) {
    // make returns inner, which captures n = 7 and has one parameter with a default. Its loop
    // creates 30000 short-lived arrays to give the collector work while the closure is running.
    JitChunk chunk = compile_program(
        "func make() do\n  n is 7\n  func inner(k is 1) do\n    i is 0\n    while i < 30000 do\n      t is [i]\n      i is i + 1\n    end\n"
        "    return n + k\n  end\n  return inner\nend\nf is make()\n");
    auto vm = std::make_unique<JitVM>();
    ASSERT_FALSE(run_chunk(*vm, chunk).threw);

    // Outside a run there is no chunk to call into.
    std::size_t g = 0;
    while (chunk.global_names[g] != "f") ++g;
    // g is the position of f in global_names, and the same index selects its slot in vm->globals.
    const Value closure = vm->globals[g];
    ASSERT_TRUE(closure.is_closure());
    try {
        vm->call_callable(closure, {}, 4);
        ADD_FAILURE() << "called outside a run";
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "[E101] 정의되지 않은 함수");
    }

    // From here the test does what a run would do and names the chunk that holds the closure's
    // code; the chunk must outlive these calls. Calling a number or nil from native code gives
    // nil, while the same mistake in a script raises E101.
    vm->current_chunk = &chunk;
    EXPECT_TRUE(vm->call_callable(Value::number(5), {}, 1).is_nil());
    EXPECT_TRUE(vm->call_callable(Value::nil(), {}, 1).is_nil());
    try {
        // inner takes one parameter, so two arguments are refused, and the error carries the line
        // given by the native caller.
        vm->call_callable(closure, {Value::number(1), Value::number(2)}, 9);
        ADD_FAILURE() << "too many arguments";
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "[E300] 잘못된 인자 개수");
        EXPECT_EQ(e.line, 9);
    }
    // The frame record is the closure's only reference while it runs; its
    // loop collects (more than 1024 objects, 10001 backward jumps), and the
    // closure and its upvalue must survive.
    vm->globals[g] = Value::nil();
    const Value args[] = {Value::number(3)};
    // The captured 7 plus the passed 3 gives 10. A wrong sum or a crash here would mean that the
    // running closure or its upvalue had been collected.
    EXPECT_EQ(vm->call_callable_from_args(closure, args, 1, 1).as_num(), 10.0);
    // The loop alone created 30000 arrays, so a smaller live count is possible only if some were
    // freed.
    EXPECT_LT(GC::object_count(), 30000u);  // a collection did run
    EXPECT_EQ(vm->frame_count, 0u);
    EXPECT_EQ(vm->top, 0u);
    vm->current_chunk = nullptr;
}

TEST_F(VmTest, ConsoleIsBoundUnlessAlreadyDefined) {
    JitChunk chunk = compile_program("print(console[\"__module\"])\nconsole is 5\n");
    auto vm = std::make_unique<JitVM>();
    const auto first = run_chunk(*vm, chunk);
    EXPECT_EQ(first.out, "console\n");
    // The second run keeps the value the first one stored.
    JitChunk again = compile_program("print(console)\n");
    // Both scripts name print first and console next, so console keeps its global index on the
    // same VM. Binding the module again at the start of this run would print something other than
    // 5.
    const auto second = run_chunk(*vm, again);
    EXPECT_EQ(second.out, "5\n");
}

TEST_F(VmTest, GlobalsOutsideTheVectorLoadNilAndIgnoreStores) {
    JitChunk chunk;
    chunk.constants.push_back(Value::number(4));
    chunk.code = {
        JitInst(JitOp::LOAD_CONST, 0, 0, 0, 0, -1, 1),
        JitInst(JitOp::STORE_GLOBAL, 0, 0, 0, 7, -1, 1),
        JitInst(JitOp::LOAD_GLOBAL, 1, 0, 0, 7, -1, 2),
        JitInst(JitOp::LOAD_GLOBAL, 2, 0, 0, -1, -1, 2),
        JitInst(JitOp::PRINT, 0, 0, 0, 3, -1, 3),
        JitInst(JitOp::LOAD_CONST, 0, 0, 0, 5, -1, 4),
        JitInst(JitOp::HALT, 0, 0, 0, 0, -1, 0),
    };
    chunk.top_regs = 3;
    auto vm = std::make_unique<JitVM>();
    const auto r = run_chunk(*vm, chunk);
    EXPECT_EQ(r.out, "4nilnil\n");
    ASSERT_TRUE(r.threw);
    EXPECT_EQ(r.message, "LOAD_CONST out of range");
    EXPECT_EQ(r.line, 4);
    // A run that ends in an error must still give back its frame record and registers.
    EXPECT_EQ(vm->frame_count, 0u);
    EXPECT_EQ(vm->top, 0u);
}

TEST_F(VmTest, JumpsPastTheEndEndTheFrame) {
    JitChunk chunk;
    chunk.constants.push_back(Value::number(1));
    // Both registers are unwritten and print as 0, which gives 00. The jump target -5 lies before
    // the first instruction and ends the frame without an error; if the last PRINT ran, a second
    // line would appear.
    chunk.code = {
        JitInst(JitOp::PRINT, 0, 0, 0, 9, -1, 1),  // past nregs: only registers below 2 print
        JitInst(JitOp::JUMP, 0, 0, 0, -5, -1, 1),
        JitInst(JitOp::PRINT, 0, 0, 0, 1, -1, 2),
    };
    chunk.top_regs = 2;
    auto vm = std::make_unique<JitVM>();
    const auto r = run_chunk(*vm, chunk);
    EXPECT_FALSE(r.threw) << r.message;
    EXPECT_EQ(r.out, "00\n");
}

TEST_F(VmTest, UnknownCommandsSuggestTheVmBuiltins) {
    JitChunk chunk;
    chunk.strings = {"inptu", std::string("clock\0extra", 11)};
    chunk.code = {
        JitInst(JitOp::CALL_BUILTIN, 0, 1, 0, 0, 1, 1),
        JitInst(JitOp::CALL_BUILTIN, 0, 1, 0, 0, 0, 2),
        JitInst(JitOp::HALT, 0, 0, 0, 0, -1, 0),
    };
    chunk.top_regs = 2;
    auto vm = std::make_unique<JitVM>();
    const auto r = run_chunk(*vm, chunk);
    ASSERT_TRUE(r.threw);
    EXPECT_EQ(r.message, "unknown command 'inptu' (did you mean 'input'?)");
    EXPECT_EQ(r.line, 2);
}

TEST_F(VmTest, ExitEndsTheProcessWithStatusZero) {
    // The statement runs in a child process. If the script's exit() did not end it, run would
    // return and std::exit(3) would give a status that fails the test.
    EXPECT_EXIT(
        {
            JitChunk chunk = compile_program("print(\"before\")\nexit()\nprint(\"after\")\n");
            JitVM vm;
            vm.run(chunk);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// A host exception (here the stream's own failure report) is no script
// error: no try sees it, it is reported once and the run counts as failed.
using zevo_vm_test::VmTest;

TEST_F(VmTest, HostExceptionsFailTheRunWithoutReachingTry) {
    std::istringstream empty;
    std::streambuf* saved = std::cin.rdbuf(empty.rdbuf());
    const std::ios_base::iostate saved_mask = std::cin.exceptions();
    // With this mask the stream throws by itself when input() reads from the empty buffer. Without
    // it the read would only set a flag, and no host exception would arise.
    std::cin.exceptions(std::ios_base::failbit | std::ios_base::badbit);
    JitChunk chunk = zevo_vm_test::compile_program(
        "print(\"a\")\ntry\n  x is input()\ncatch e\n  print(\"caught\")\nend\nprint(\"b\")\n");
    auto vm = std::make_unique<JitVM>();
    const auto r = zevo_vm_test::run_chunk(*vm, chunk);
    std::cin.exceptions(saved_mask);
    std::cin.clear();
    // std::cin needs its own buffer back before `empty` goes out of scope, or later reads would
    // use a destroyed buffer.
    std::cin.rdbuf(saved);
    EXPECT_FALSE(r.threw);
    EXPECT_TRUE(r.host_exception);
    // Only the line before the try was printed, so neither the handler nor the code after it ran.
    EXPECT_EQ(r.out, "a\n");
    // rfind at position 0 tests for a prefix, since the text after it comes from the standard
    // library and varies.
    EXPECT_EQ(r.err.rfind("C++ Exception: ", 0), 0u) << r.err;
    EXPECT_EQ(r.result, "nil");
    EXPECT_EQ(vm->frame_count, 0u);
    EXPECT_EQ(vm->top, 0u);
}

}  // namespace

namespace {

TEST_F(VmTest, UnwindingClosesTheUpvaluesOfDroppedFrames) {
    // getter is created while v is 1, and v becomes 2 before the throw drops f's frame. Reading 2
    // afterwards shows that the upvalue followed the variable up to the throw and took its last
    // value along, not the value at creation.
    const auto r = zevo_vm_test::run_source(
        "getter is nil\nfunc f() do\n  global getter\n  v is 1\n  getter is func() do\n    return v\n  end\n  v is 2\n"
        "  throw \"x\"\nend\ntry\n  f()\ncatch e\n  print(\"caught \", e)\nend\nfiller is [0, 0, 0, 0]\nprint(getter())");
    EXPECT_FALSE(r.threw) << r.message;
    EXPECT_EQ(r.out, "caught x\n2\n");
}

}  // namespace

namespace {

// Native code may call into a chunk other than the one the VM last ran.
TEST_F(VmTest, CallCallableIntoAnEarlierChunk) {
    JitChunk first = zevo_vm_test::compile_program(
        "func g(x) do\n  return x * 2\nend\nfunc f(a) do\n  return g(a) + 1\nend\n");
    // Globals are shared by index: the second chunk keeps g and f in place.
    JitChunk second = zevo_vm_test::compile_program("g is g\nf is f\nz is 1\n");
    auto vm = std::make_unique<JitVM>();
    ASSERT_FALSE(zevo_vm_test::run_chunk(*vm, first).threw);
    std::size_t g = 0;
    while (first.global_names[g] != "f") ++g;
    const Value f = vm->globals[g];
    ASSERT_FALSE(zevo_vm_test::run_chunk(*vm, second).threw);
    // The last run was of `second`, but f's code lies in `first`, so current_chunk has to point
    // back to it before the call. f(20) then reaches g through the shared globals and gives 20 * 2
    // + 1 = 41.
    vm->current_chunk = &first;
    EXPECT_EQ(vm->call_callable(f, {Value::number(20)}, 1).as_num(), 41.0);
    vm->current_chunk = nullptr;
}

}  // namespace
