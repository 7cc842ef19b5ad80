// The scalar planner and record reuse: which constructors are plain
// records, which top-level calls may reuse their argument's record, which
// functions the planner refuses, and what a reused record keeps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vm/gc.h"
#include "jit/native_compiler.h"
#include "vm/vm_test_support.h"

namespace {

using zevo_vm_test::compile_program;
using zevo_vm_test::run_chunk;
using RecordPlan = zevo_vm_test::VmTest;

// Sets an environment switch for one scope.
class Switch {
public:
    // The value "1" replaces whatever the variable held before, since the last argument of setenv
    // allows overwriting. Code that reads the environment sees the switch from here until the
    // object dies, so declare it before the call it should affect.
    explicit Switch(const char* name) : name_(name) { setenv(name, "1", 1); }
    // The variable is removed, not put back to an earlier value. Two nested switches of the same
    // name would therefore both end when the inner one does.
    ~Switch() { unsetenv(name_); }
    // A copy would unset the variable at its own end, while the scope of the first object is still
    // running.
    Switch(const Switch&) = delete;
    Switch& operator=(const Switch&) = delete;

private:
    // Only the pointer is kept, so the text must outlive the object; the callers here pass string
    // literals or pointers to them.
    const char* name_;
};

// The result points into chunk.functions, so it holds only while the chunk lives and that vector
// does not change. With several functions of one name the first is returned, with none a null
// pointer.
const JitFuncInfo* function_named(const JitChunk& chunk, const std::string& name) {
    for (const JitFuncInfo& fn : chunk.functions)
        if (fn.name == name) return &fn;
    return nullptr;
}

// The first CALL_FUNC of `name` in [start, stop); -1 for none.
std::int64_t call_of(const JitChunk& chunk, const std::string& name, std::uint64_t start, std::uint64_t stop) {
    // The second bound lets a caller pass a stop beyond the end of the code.
    for (std::uint64_t i = start; i < stop && i < chunk.code.size(); ++i) {
        const JitInst& in = chunk.code[i];
        // The string index is tested before get_string because a negative one names no string; the
        // order of these conditions matters.
        if (in.opcode() == JitOp::CALL_FUNC && in.str >= 0 && chunk.get_string(in.str) == name)
            return static_cast<std::int64_t>(i);
    }
    return -1;
}

// The step function makes a temporary record in scale and the result record in add. With p = (1,
// 2) and dt = 0.5, scale gives (0.5, 1) and add gives (1.5, 3).
const char* const kVec =
    "struct Vec do\n  x\n  y\n"
    "  func add(o) do\n    return Vec(self.x + o.x, self.y + o.y)\n  end\n"
    "  func scale(k) do\n    return Vec(self.x * k, self.y * k)\n  end\nend\n"
    "func step(p, dt) do\n  return p.add(p.scale(dt))\nend\n";

// Each case compiles a class text followed by make(), finds the call of P inside make's code range
// and puts that one call to the compiler. The program is never run, so the answer depends on the
// shape of the class and the call alone.
TEST_F(RecordPlan, PlainConstructorReasons) {
    struct Case {
        const char* name;
        std::string klass;
        const char* args;  // of the call in make()
        // This is compared as the exact word after "rejected at", so renaming a reason in the
        // compiler's diagnostics means changing this table too.
        const char* reason;  // null: plain
    };
    const std::string fields = "  x\n  y\n";
    // Small differences pick different reasons. Renamed parameters store in field order but no
    // longer match the field names (field-map), swapped stores keep the names but break the order
    // (setter-tail), and a trailing print gives default-marker. The four-field case passes four
    // arguments, so a wrong argument count is not what rejects it.
    const Case cases[] = {
        {"the generated constructor", "struct P do\n" + fields + "end\n", "a, b", nullptr},
        {"a written constructor", "struct P do\n" + fields + "  func init(x, y) do\n    self.x is x\n    self.y is y\n  end\nend\n",
         "a, b", nullptr},
        {"constant field defaults", "class P do\n  x is 0\n  y is 0\n  func init(x, y) do\n    self.x is x\n    self.y is y\n  end\nend\n",
         "a, b", nullptr},
        {"a defaulted parameter", "struct P do\n" + fields + "  func init(x, y is 1) do\n    self.x is x\n    self.y is y\n  end\nend\n",
         "a, b", nullptr},
        {"renamed parameters", "struct P do\n" + fields + "  func init(a, b) do\n    self.x is a\n    self.y is b\n  end\nend\n",
         "a, b", "field-map"},
        {"swapped stores", "struct P do\n" + fields + "  func init(x, y) do\n    self.y is y\n    self.x is x\n  end\nend\n",
         "a, b", "setter-tail"},
        {"an extra statement", "struct P do\n" + fields + "  func init(x, y) do\n    self.x is x\n    self.y is y\n    print(1)\n  end\nend\n",
         "a, b", "default-marker"},
        {"a parent class", "class Q do\nend\nclass P extends Q do\n  x is 0\n  y is 0\nend\n", "a, b", "shape"},
        {"four fields", "struct P do\n  x\n  y\n  z\n  w\nend\n", "a, b, a, b", "shape"},
        {"a field initializer with effects", "class P do\n  x is [1]\n  y is 0\n  func init(x, y) do\n    self.x is x\n    self.y is y\n  end\nend\n",
         "a, b", "shape"},
        {"two classes of the name", "struct P do\n" + fields + "end\nstruct P do\n" + fields + "end\n", "a, b", "shape"},
        {"no class of the name", "struct R do\n" + fields + "end\n", "a, b", "shape"},
    };
    // The reason is read back from stderr, so the switch stays on for every case. The accepted
    // ones then also show that they write nothing while diagnostics are wanted.
    Switch diag("ZEVO_JIT_DIAG");
    for (const Case& c : cases) {
        JitChunk chunk = compile_program(c.klass + "func make(a, b) do\n  return P(" + c.args + ")\nend\n");
        const JitFuncInfo* make = function_named(chunk, "make");
        ASSERT_NE(make, nullptr) << c.name;
        const std::int64_t call = call_of(chunk, "P", make->code_start, make->code_end);
        ASSERT_GE(call, 0) << c.name;
        NativeCompiler compiler(chunk, *make, false);
        // Both start as null, so a non-null class after the query shows that the query itself
        // filled it in.
        JitClassInfo* cls = nullptr;
        JitMethodInfo* ctor = nullptr;
        // Capture starts after compiling and after the compiler object is built, so the text holds
        // only what the query writes.
        testing::internal::CaptureStderr();
        const bool plain = compiler.scalar_exact_plain_ctor(chunk.code[static_cast<std::size_t>(call)], cls, ctor);
        const std::string err = testing::internal::GetCapturedStderr();
        if (!c.reason) {
            EXPECT_TRUE(plain) << c.name << ": " << err;
            EXPECT_EQ(err, "") << c.name;
            ASSERT_NE(cls, nullptr) << c.name;
            EXPECT_EQ(cls->name, "P") << c.name;
        } else {
            EXPECT_FALSE(plain) << c.name;
            // Searching backwards from position 0 is a test for a prefix. The " nargs=" after the
            // reason stops a shorter reason from matching a longer one, while the count itself is
            // left open.
            EXPECT_EQ(err.rfind(std::string("[JIT diag] scalar ctor rejected at ") + c.reason + " nargs=", 0), 0u)
                << c.name << ": " << err;
        }
    }
}

// Every program runs the same loop, p is step(p, 0.5), and differs by one other use of p. Reading
// single fields keeps the call a reuse site; anything that could share, change or expose the
// record does not. Uses after the loop count as well, and so does peek(), which is never called.
TEST_F(RecordPlan, TopLevelReuseSites) {
    struct Case {
        const char* name;
        const char* extra;  // top-level statements after the loop
        const char* function;  // one more function
        bool site;
    };
    const Case cases[] = {
        {"fields read and printed one by one", "print(p.x)\nprint(p.y + 1)\n", "", true},
        {"a copy in another global", "q is p\n", "", false},
        {"printed whole", "print(p)\n", "", false},
        {"in an array", "l is [p]\n", "", false},
        {"passed to a builtin", "print(str(p))\n", "", false},
        {"a method called on it", "p.add(p)\n", "", false},
        {"a field stored", "p.x is 3\n", "", false},
        {"a function reads the global", "", "func peek() do\n  return p.x\nend\n", false},
    };
    for (const Case& c : cases) {
        const std::string source = std::string(kVec) + c.function +
                                   "p is Vec(1, 2)\ni is 0\nwhile i < 3 do\n  p is step(p, 0.5)\n  i is i + 1\nend\n" +
                                   c.extra;
        JitChunk chunk = compile_program(source);
        // Top-level code has no entry in chunk.functions, so a record is made by hand. It covers
        // the whole chunk and takes its register count from the chunk's top_regs.
        JitFuncInfo main_record;
        main_record.code_start = 0;
        main_record.code_end = chunk.code.size();
        main_record.nregs = chunk.top_regs;
        NativeCompiler compiler(chunk, main_record, true);
        std::int64_t site = -1;
        // The bound keeps the look at the next instruction inside the code. Requiring a
        // STORE_GLOBAL right after the call picks "p is step(...)"; the earlier Vec(1, 2) is also
        // stored in a global but has another name.
        for (std::uint64_t i = 0; i + 1 < chunk.code.size(); ++i) {
            const JitInst& in = chunk.code[i];
            if (in.opcode() == JitOp::CALL_FUNC && in.str >= 0 && chunk.get_string(in.str) == "step" &&
                chunk.code[i + 1].opcode() == JitOp::STORE_GLOBAL)
                site = static_cast<std::int64_t>(i);
        }
        ASSERT_GE(site, 0) << c.name;
        const JitInst& call = chunk.code[static_cast<std::size_t>(site)];
        const int reg = compiler.top_level_record_reuse_reg(static_cast<std::uint64_t>(site), call);
        EXPECT_EQ(reg >= 0, c.site) << c.name;
        if (c.site) {
            // The argument registers of a call start at its c operand, so the register reported is
            // the one holding p, the first argument.
            EXPECT_EQ(reg, call.c) << c.name;
            // A function or method compile is never a reuse site, and the
            // switches turn the test off.
            NativeCompiler inner(chunk, *function_named(chunk, "step"), false);
            EXPECT_EQ(inner.top_level_record_reuse_reg(static_cast<std::uint64_t>(site), call), -1) << c.name;
            for (const char* name : {"ZEVO_JIT_DISABLE_REUSE", "ZEVO_JIT_DISABLE_SCALAR"}) {
                // The switch lives for one round, so each name is tested alone. The compiler
                // object was built before it was set, which means the query has to look at the
                // environment when it is called.
                Switch off(name);
                EXPECT_EQ(compiler.top_level_record_reuse_reg(static_cast<std::uint64_t>(site), call), -1)
                    << c.name << " with " << name;
            }
        }
    }
}

// Runs `source` natively and gives what the planner wrote for `fn` and
// whether fn's compiled code carries a scalar section.
struct Planned {
    // While this is false the two flags below keep their defaults, so check it before reading
    // anything into a false scalar or reuse.
    bool compiled = false;
    bool scalar = false;
    bool reuse = false;
    // Holds the error output of the whole run, with lines about other callables than the one asked
    // for.
    std::string diag;
    std::string out;
};

// Compilation to native code happens while the program runs, so the diagnostics switch is set
// before run_chunk. The flags are then taken from the entry in vm.compiled_functions whose index
// leads to the wanted name in chunk.functions.
Planned run_planned(const std::string& source, const std::string& fn) {
    Planned p;
    JitChunk chunk = compile_program(source);
    JitVM vm;
    vm.jit_enabled = true;
    Switch diag("ZEVO_JIT_DIAG");
    const auto r = run_chunk(vm, chunk);
    p.diag = r.err;
    // An ASSERT cannot be used here, because it returns without a value and this function returns
    // one. After a failure the rest is still collected.
    EXPECT_FALSE(r.threw) << r.message;
    p.out = r.out;
    for (const auto& [index, native] : vm.compiled_functions) {
        if (chunk.functions[static_cast<std::size_t>(index)].name != fn) continue;
        p.compiled = true;
        p.scalar = native->used_guarded_record_scalar_replacement != 0;
        p.reuse = native->used_no_alias_record_reuse != 0;
    }
    return p;
}

// The result is the class text alone; the caller adds f and the loop. For depth 3, m1 returns
// self.m2(), m2 returns self.m3() and m3 returns Vec(self.x, self.y).
std::string chain(int depth) {
    // m1 calls m2 on itself, ..., the last builds the record.
    std::string s = "struct Vec do\n  x\n  y\n";
    // Writes depth - 1 forwarding methods, so for depth 1 nothing is added here and m1 builds the
    // record itself.
    for (int k = 1; k < depth; ++k)
        s += "  func m" + std::to_string(k) + "() do\n    return self.m" + std::to_string(k + 1) + "()\n  end\n";
    s += "  func m" + std::to_string(depth) + "() do\n    return Vec(self.x, self.y)\n  end\nend\n";
    return s;
}

// Each source is really run, so that f gets compiled, and the outcome is checked twice: by the
// scalar flag on f's native code and, for a refusal, by the text of a rejection line.
TEST_F(RecordPlan, PlannerRefusals) {
    // Calls f eight times with d = 2 and a new record each time. It reads r.x at the end, so f has
    // to return a record.
    const std::string loop = "i is 0\nwhile i < 8 do\n  r is f(Vec(i, 1), 2)\n  i is i + 1\nend\nprint(r.x)\n";
    std::string sum = "self.x";
    // Gives 61 reads of self.x joined by 60 additions, all inside one constructor argument.
    for (int k = 0; k < 60; ++k) sum += " + self.x";
    struct Case {
        const char* name;
        std::string source;
        const char* rejection;  // a piece of the plan rejection line; null: planned
    };
    // Eight and nine method levels sit on the two sides of the depth limit. The number-result case
    // brings its own loop because its f returns a number, which has no field x to print; its
    // rejection shows both methods processed and only the result unsuitable.
    const Case cases[] = {
        {"a jump-free step", std::string(kVec) + "func f(p, d) do\n  return p.add(p.scale(d))\nend\n" + loop, nullptr},
        {"an if", std::string(kVec) + "func f(p, d) do\n  if d > 1 then\n    d is 1\n  end\n  return p.add(p.scale(d))\nend\n" + loop,
         " op=28 processed=0"},
        {"a division", std::string(kVec) + "func f(p, d) do\n  return p.add(p.scale(1 / d))\nend\n" + loop,
         " op=11 processed=0"},
        {"an ordinary call", std::string(kVec) + "func one(x) do\n  return x\nend\nfunc f(p, d) do\n  return p.add(p.scale(one(d)))\nend\n" + loop,
         " op=30 processed=0"},
        {"a number result", std::string(kVec) + "func f(p, d) do\n  return p.add(p.scale(d)).x\nend\n" +
                                "i is 0\nwhile i < 8 do\n  r is f(Vec(i, 1), 2)\n  i is i + 1\nend\nprint(r)\n",
         " processed=1 methods=2 virtual-ctors=2 virtual-result=0"},
        {"eight levels of methods", chain(8) + "func f(p, d) do\n  return p.m1()\nend\n" + loop, nullptr},
        {"nine levels of methods", chain(9) + "func f(p, d) do\n  return p.m1()\nend\n" + loop, " processed=0 methods=0"},
        {"more than 160 scratch registers",
         "struct Vec do\n  x\n  y\n  func big() do\n    return Vec(" + sum + ", self.y)\n  end\nend\n" +
             "func f(p, d) do\n  return p.big()\nend\n" + loop,
         " processed=0 methods=0"},
    };
    for (const Case& c : cases) {
        const Planned p = run_planned(c.source, "f");
        // A division is not compiled at all, after the planner refused it.
        if (c.name != std::string("a division")) {
            ASSERT_TRUE(p.compiled) << c.name << "\n" << p.diag;
        }
        // Other callables may be rejected too: look for f's line by content.
        bool rejected = false, matched = false;
        std::size_t pos = 0;
        // Without a final newline eol is npos: substr then takes the rest of the text, and the
        // next find starts at npos and fails, which ends the loop.
        while ((pos = p.diag.find("[JIT diag] scalar plan rejected range ", pos)) != std::string::npos) {
            const std::size_t eol = p.diag.find('\n', pos);
            const std::string line = p.diag.substr(pos, eol - pos);
            rejected = true;
            if (c.rejection && line.find(c.rejection) != std::string::npos) matched = true;
            pos = eol;
        }
        // Rejection lines are not held against a planned case, since they may belong to other
        // callables.
        if (!c.rejection) {
            EXPECT_TRUE(p.scalar) << c.name << "\n" << p.diag;
        } else {
            EXPECT_FALSE(p.scalar) << c.name;
            EXPECT_TRUE(rejected && matched) << c.name << "\n" << p.diag;
        }
    }
}

// After the first calls, a reused record is updated in place: the loop
// allocates nothing per iteration. Without reuse every step makes a new
// record with the same fields.
TEST_F(RecordPlan, ReuseKeepsTheRecordAndAllocatesNothing) {
    // With dt = -2 a step turns p into p + p * -2, which is -p. After 4000 steps, an even number,
    // the fields are back at 1 and 2, so both runs must print the same whether records are reused
    // or not.
    const std::string source = std::string(kVec) +
                               "p is Vec(1, 2)\ni is 0\nwhile i < 4000 do\n  p is step(p, -2)\n  i is i + 1\nend\n"
                               "print(p.x)\nprint(p.y)\n";
    struct Case {
        const char* name;
        const char* off;  // a switch, or null
        bool reused;
    };
    const Case cases[] = {{"reuse", nullptr, true}, {"no reuse", "ZEVO_JIT_DISABLE_REUSE", false}};
    for (const Case& c : cases) {
        // Set before the program is compiled and run, so it covers both.
        if (c.off) setenv(c.off, "1", 1);
        JitChunk chunk = compile_program(source);
        JitVM vm;
        vm.jit_enabled = true;
        vm.gc_threshold = std::uint64_t{1} << 40;  // no collection: count what is made
        // Taken after compiling, so objects made by that are left out. Only the difference counts,
        // as the collector's total may include objects from before this test.
        const std::size_t before = GC::object_count();
        const auto r = run_chunk(vm, chunk);
        const std::size_t made = GC::object_count() - before;
        // Has to come before the assertions: a failing ASSERT leaves the test at once and the
        // variable would stay set for later ones.
        if (c.off) unsetenv(c.off);
        ASSERT_FALSE(r.threw) << c.name << ": " << r.message;
        EXPECT_EQ(r.out, "1\n2\n") << c.name;
        // Stops the test on an empty map, since the next line dereferences begin().
        ASSERT_EQ(vm.compiled_functions.size(), 1u) << c.name;
        // Expected to be 1 with the switch set as well; the number of objects is what tells the
        // two runs apart.
        EXPECT_EQ(vm.compiled_functions.begin()->second->used_no_alias_record_reuse, 1) << c.name;
        // Without reuse each of the 4000 steps leaves at least one record. The limit of 200 leaves
        // room for start-up and for the first calls, before the compiled code takes over.
        if (c.reused)
            EXPECT_LT(made, 200u) << c.name;
        else
            EXPECT_GE(made, 4000u) << c.name;
    }
}

}  // namespace
