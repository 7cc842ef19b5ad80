// The plain loop runs a copy of the code in which a run of loads feeding one
// operation is a single fused handler. Whatever the copy does must be what
// the code as written does: the traced loop runs the code as written, so
// every program here must print, fail and trace back the same both ways.
#include "vm/vm_test_support.h"

#include "vm/exec_building.h"
#include "vm/exec_code.h"

namespace {

using zevo_vm_test::compile_program;
using zevo_vm_test::run_chunk;
using zevo_vm_test::RunOutcome;
using zevo_vm_test::VmTest;

RunOutcome run_fresh(JitChunk& chunk, bool traced) {
    JitVM vm;
    vm.trace = traced;
    return run_chunk(vm, chunk);
}

void expect_same_both_ways(JitChunk& chunk, const std::string& expected_out, const std::string& label) {
    const RunOutcome plain = run_fresh(chunk, false);
    const RunOutcome traced = run_fresh(chunk, true);
    EXPECT_EQ(plain.out, expected_out) << label;
    EXPECT_EQ(traced.out, expected_out) << label;
    EXPECT_EQ(plain.threw, traced.threw) << label;
    EXPECT_EQ(plain.message, traced.message) << label;
    EXPECT_EQ(plain.line, traced.line) << label;
    ASSERT_EQ(plain.frames.size(), traced.frames.size()) << label;
    for (std::size_t i = 0; i < plain.frames.size(); ++i) {
        EXPECT_EQ(plain.frames[i].function, traced.frames[i].function) << label;
        EXPECT_EQ(plain.frames[i].line, traced.frames[i].line) << label;
    }
}

struct ProgramCase {
    const char* label;
    const char* source;
    const char* out;
    const char* message;  // "" when the run succeeds
    int line;
};

TEST_F(VmTest, FusedRunsBehaveAsTheCodeAsWritten) {
    const ProgramCase cases[] = {
        {"integer loop", "func run(n) do\n  acc is 0\n  i is 0\n  while i < n do\n    acc is (acc + i * 7 - (i % 13)) % 1003\n    i is i + 1\n  end\n  return acc\nend\nprint(run(500))",
         "670", "", 0},
        {"calls and globals", "func fib(n) do\n  if n < 2 then\n    return n\n  end\n  return fib(n - 1) + fib(n - 2)\nend\nprint(fib(15))",
         "610", "", 0},
        {"top-level globals", "i is 0\ns is \"\"\nwhile i < 5 do\n  s is s + i\n  i is i + 1\nend\nprint(s)", "01234", "", 0},
        {"string slow path of a fused add", "a is \"x\"\nb is a + 1\nprint(b, a + a)", "x1xx", "", 0},
        {"global read before and after it is defined",
         "func get() do\n  return g + 0\nend\ntry\n  print(get())\ncatch e\n  print(\"undefined\")\nend\n"
         "g is 5\nprint(get())\ng is 6\nprint(get())",
         "undefined\n5\n6", "", 0},
        {"undefined global inside a run", "x is 1\nprint(x + nope)", "", "[E100]", 2},
        {"type error at the fused operation", "func f(v) do\n  return v - 1\nend\nprint(f(\"s\"))", "", "[E200]", 2},
        {"ordering error", "a is \"b\"\nif a < 3 then\n  print(1)\nend", "", "[E200]", 2},
        {"division by zero caught", "try\n  a is 1\n  b is a / 0\ncatch e\n  print(e)\nend", "[E202] division by zero", "", 0},
        {"modulo of negatives and fractions", "print(-7 % 3, \" \", 7.5 % 2, \" \", 7 % -3)", "-1 1.5 1", "", 0},
        {"fields and methods", "class P do\n  x is 1\n  func inc(d) do\n    self.x is self.x + d\n    return self.x\n  end\nend\np is P()\nprint(p.inc(2), p.inc(3), p.x)",
         "366", "", 0},
        {"calls with defaults, small, wide and wider windows",
         "func two(a, b is 10) do\n  return a + b\nend\n"
         "func wide(a, b) do\n  c is a + b\n  d is c * 2\n  e is d - a\n  f is e + c\n  g is f * d\n  h is g - e\n  return h + a\nend\n"
         "func wider(n) do\n  if n < 1 then\n    return 0\n  end\n  a1 is n + 1\n  a2 is a1 + 1\n  a3 is a2 + 1\n  a4 is a3 + 1\n"
         "  a5 is a4 + 1\n  a6 is a5 + 1\n  a7 is a6 + 1\n  a8 is a7 + 1\n  a9 is a8 + 1\n  return a9 + wider(n - 1)\nend\n"
         "func none() do\n  return 7\nend\n"
         "print(two(1), \" \", two(1, 2), \" \", wide(3, 4), \" \", wider(5), \" \", none())",
         "11 3 244 60 7", "", 0},
        {"results returned by the operation that made them",
         "func cat(a, b) do\n  return a + b\nend\nfunc less(a, b) do\n  return a - b\nend\nfunc times(a, b) do\n  return a * b\nend\n"
         "print(cat(\"x\", 1), cat(2, 3), less(2, 5), times(4, 2.5), cat(0.1, 0.2))",
         "x15-3100.30000000000000004", "", 0},
        {"type error in a returned result", "func less(a, b) do\n  return a - b\nend\nprint(less(\"s\", 1))", "", "[E200]", 2},
        {"too many arguments", "func one(a) do\n  return a\nend\nprint(one(1, 2))", "", "[E300]", 4},
        {"comparisons fed by their loads", "a is \"x\"\nprint(a == \"x\", a != \"y\", 2 <= 2, 3 > 4, 1 >= 0.5, 2 * 3, 7 / 2)",
         "truetruetruefalsetrue63.5", "", 0},
        {"chains of + on strings", "n is 4\ns is \"k\" + n + \":\" + (n * 7) % 10 + nil + [1]\nprint(s, \" \", \"<\" + s + s + \">\")",
         "k4:8nil[1] <k4:8nil[1]k4:8nil[1]>", "", 0},
        {"a chain's first sum kept in a variable",
         "func f(a) do\n  t is \"x\" + a\n  u is t + \"y\" + \"z\"\n  return t + \" \" + u\nend\nprint(f(1), \" \", f(\"q\"))",
         "x1 x1yz xq xqyz", "", 0},
        {"a chain in a loop and in a call's arguments",
         "parts is []\ni is 0\nwhile i < 3 do\n  push(parts, \"k\" + i + \":\" + (i + 1))\n  i is i + 1\nend\nprint(parts, 1 + 2 + \"a\")",
         "[\"k0:1\", \"k1:2\", \"k2:3\"]3a", "", 0},
        {"modulo by a constant divisor",
         "func m(x) do\n  return x % 13\nend\nfunc n(x) do\n  return x % -4\nend\nfunc h(x) do\n  return x % 2.5\nend\n"
         "print(m(27), \" \", m(-27), \" \", m(-26), \" \", m(0), \" \", m(6.5), \" \", m(2147483647), \" \", m(4294967301), "
         "\" \", n(9), \" \", n(-9), \" \", h(7), \" \", m(-0.0) == 0)",
         "1 -1 0 0 6.5 10 1 1 -1 2 true", "", 0},
        {"modulo by a constant of a string", "func m(x) do\n  return x % 13\nend\nprint(m(\"s\"))", "", "[E200]", 2},
        {"array stores", "a is [0, 0, 0]\ni is 0\nwhile i < 3 do\n  a[i] is i * 2\n  i is i + 1\nend\nprint(a)", "[0, 2, 4]", "", 0},
        {"array indexes of every kind",
         "a is [1, 2, 3]\nb is [0, 0, 0]\nfor k in [0, 2.7, -1, -0.0, \"1\", nil] do\n  b[k] is a[k] * 10\nend\nb[3] is 9\nb[4294967296] is 9\n"
         "print(b, a[-3])",
         "[10, 20, 30]1", "", 0},
        {"array index past the start", "a is [1, 2, 3]\nprint(a[-4])", "", "[E202]", 2},
        {"array index not a number",
         "a is [1, 2, 3]\nx is 1\nfor k in 1 to 40 do\n  x is x * 10000000000\nend\nprint(a[x - x])", "", "[E202]", 6},
        {"string built in place, copies kept",
         "func f(n) do\n  s is \"\"\n  seen is []\n  for k in 1 to n do\n    t is s\n    s is s + k\n    push(seen, t)\n  end\n"
         "  return [s, seen]\nend\nprint(f(3))",
         "[\"123\", [\"\", \"1\", \"12\"]]", "", 0},
        {"string built in place, then handed to the next call",
         "func f(start, n) do\n  s is start\n  for k in 1 to n do\n    s is s + k\n  end\n  print(s)\n  return 0\nend\n"
         "func g(n) do\n  s is \"\"\n  for k in 1 to n do\n    s is s + \"x\"\n  end\n  r is s\n  f(s, 2)\n  return r + s\nend\nprint(g(3))",
         "xxx12\nxxxxxx", "", 0},
        {"string built in place with itself and a number first",
         "func f() do\n  s is 1\n  for k in 1 to 3 do\n    s is s + \"a\"\n    s is s + s\n  end\n  return s\nend\nprint(f())",
         "1a1aa1a1aaa1a1aa1a1aaa", "", 0},
        {"counted loops up, down, by fractions and empty",
         "func c(a, b, s) do\n  out is []\n  for i in a to b step s do\n    push(out, i)\n  end\n  return out\nend\n"
         "print(c(1, 4, 1), c(4, 1, -2), c(0, 1, 0.5), c(1, 0, 1), c(-1, -2, -1))",
         "[1, 2, 3, 4][4, 2][0, 0.5, 1][][-1, -2]", "", 0},
        {"counted loop with continue, break and a body that steps its variable",
         "func f(n) do\n  seen is []\n  for i in 1 to n do\n    if i % 3 == 0 then\n      continue\n    end\n"
         "    if i > 10 then\n      break\n    end\n    i is i + 1\n    push(seen, i)\n  end\n  return seen\nend\nprint(f(20))",
         "[2, 5, 8, 11]", "", 0},
        {"counted loop variable that stops being a number",
         "func f() do\n  for i in 1 to 3 do\n    i is \"x\"\n  end\n  return 0\nend\nprint(f())", "", "[E200]", 2},
        {"while loops compared at their jump back",
         "func w(n) do\n  i is 0\n  t is 0\n  while i < n do\n    t is t + i\n    i is i + 1\n  end\n"
         "  while i >= 0.5 do\n    i is i - 1.5\n  end\n  return t + i\nend\nprint(w(5), \" \", w(0))",
         "9 0", "", 0},
        {"builtin called by name, then a class of that name defined",
         "class A do\n  y is 1\nend\nfunc f(v) do\n  return sqrt(v)\nend\nprint(f(16))\nclass sqrt do\n  x is 7\nend\n"
         "print(f(16).x)",
         "4\n7", "", 0},
        {"remainders by a constant compared with a constant",
         "func f(x) do\n  if x % 3 == 1 then\n    return \"one\"\n  end\n  if x % 4 != 0 then\n    return \"other\"\n  end\n"
         "  return \"four\"\nend\nfunc g(x) do\n  if x % 2 == 0.5 then\n    return 1\n  end\n  if x % 2 == \"0\" then\n    return 2\n  end\n"
         "  return 3\nend\nout is []\nfor x in [7, 8, 6, -2, 6.5, 2147483648, 4294967297, -0.0] do\n"
         "  push(out, f(x))\nend\nprint(out, g(4), g(2.5), g(3))",
         "[\"one\", \"four\", \"other\", \"other\", \"other\", \"four\", \"other\", \"four\"]313", "", 0},
        {"remainder compared in a counted and a while loop",
         "func f(n) do\n  a is 0\n  for i in 1 to n do\n    if i % 3 == 0 then\n      a is a + i\n    else\n      a is a + 1\n    end\n  end\n"
         "  i is 0\n  while i < n do\n    if i % 5 != 4 then\n      a is a * 2 % 1000\n    end\n    i is i + 1\n  end\n  return a\nend\n"
         "print(f(20), \" \", f(0))",
         "272 0", "", 0},
        {"remainder compared with a constant, dividend a string",
         "func f(x) do\n  if x % 3 == 0 then\n    return 1\n  end\n  return 0\nend\nx is f(3)\nprint(f(\"s\"))", "", "[E200]", 2},
        {"while loop variable that stops being a number",
         "i is 0\nwhile i <= 3 do\n  i is i + 1\n  if i == 2 then\n    i is \"x\"\n  end\nend", "", "[E200]", 2},
        {"a field site hit, then a field added later, then the class redefined",
         "class P do\n  x is 1\nend\nfunc getx(o) do\n  return o.x\nend\nfunc getz(o) do\n"
         "  return o.z\nend\nfunc setz(o, v) do\n  o.z is v\nend\na is P()\nb is P()\nprint(getx(a), getz(a))\n"
         "setz(a, 5)\nprint(getz(a), getz(b), getx(b))\nclass P do\n  w is 9\n  x is 2\n"
         "end\nc is P()\nsetz(c, 6)\nprint(getx(c), getx(a), getz(c), getz(a), c.w)",
         "1nil\n5nil1\n256nil9", "", 0},
        {"fields read and written by methods a class and its subclasses share",
         "class A do\n  x is 1\n  func bump(d) do\n    self.x is self.x + d\n    return self.x\n"
         "  end\nend\nclass B extends A do\n  y is 10\n  func both() do\n    return self.x + self.y\n"
         "  end\nend\nclass C extends B do\n  z is 100\nend\np is A()\nq is B()\nr is C()\n"
         "i is 0\nwhile i < 3 do\n  print(p.bump(1), q.bump(2), r.bump(3), q.both(), r.both(), r.z)\n"
         "  i is i + 1\nend",
         "2341314100\n3571517100\n47101720100", "", 0},
        {"a dictionary entry read, then written back after other keys are written, it is deleted or the key changes",
         "d is {\"a1\": 1, \"b\": 2}\nk is \"a\" + 1\nc is d[k]\nd[\"b\"] is c + 40\nd[k] is c + 1\n"
         "print(d[k], d[\"b\"])\nc is d[k]\nd.delete(k)\nd[k] is c + 1\nprint(d, d[k])\n"
         "c is d[k]\nk is k + \"x\"\nd[k] is c + 7\nprint(d)\nc is d[\"b\"]\nd.clear()\nd[\"b\"] is c\n"
         "print(d)\ne is {\"b\": 1}\nc is d[\"b\"]\ne[\"b\"] is c + 1\nprint(d, e)\nc is e[\"b\"]\n"
         "e.k0 is 0\ne.k1 is 1\ne.k2 is 2\ne.k3 is 3\ne.k4 is 4\ne.k5 is 5\ne.k6 is 6\ne.k7 is 7\n"
         "e.k8 is 8\ne.k9 is 9\ne.k10 is 10\ne.k11 is 11\ne.k12 is 12\ne.k13 is 13\ne.k14 is 14\n"
         "e.k15 is 15\ne[\"b\"] is c + 1\nprint(e[\"b\"], e.size(), e.k15)\nfunc bump(m) do\n"
         "  k is \"a\" + 1\n  c is m[k]\n  k is k + \"x\"\n  m[k] is c + 7\n  return k\nend\n"
         "f is {\"a1\": 5}\nprint(bump(f), f)",
         "241\n{\"a1\": 3, \"b\": 41}3\n{\"a1x\": 10, \"a1\": 3, \"b\": 41}\n{\"b\": 41}\n{\"b\": 41}{\"b\": 42}\n431715\na1x{\"a1x\": 12, \"a1\": 5}", "", 0},
        {"field sites on instances, dictionaries and other values",
         "func getx(o) do\n  return o.x\nend\nfunc setx(o, v) do\n  o.x is v\nend\nclass P do\n"
         "  x is 3\nend\nd is {\"x\": 1}\np is P()\nsetx(d, 2)\nsetx(p, 4)\nsetx(5, 3)\nsetx(nil, 3)\n"
         "setx(\"s\", 3)\nprint(getx(d), getx(p), getx({\"y\": 1}), getx(5), getx(\"s\"), getx([1]), d)",
         "24nilnilnilnil{\"x\": 2}", "", 0},
        {"numbers whose results are NaN, and operands that are no numbers, in each operation's fast path",
         "func id(v) do\n  return v\nend\nbig is 1\nk is 0\nwhile k < 1100 do\n  big is big * 2\n  k is k + 1\nend\n"
         "n is big - big\nm is 0 * big\n"
         "print(n, \" \", m, \" \", n == n, \" \", n != n, \" \", n == m, \" \", n < 1, \" \", n >= 1, \" \", 1 > n)\n"
         "print(n + 1, \" \", n * 2, \" \", n / 3, \" \", 3 - n, \" \", -n, \" \", big / big, \" \", -big)\n"
         "func f(a, b) do\n  return a - b\nend\nprint(f(big, big), \" \", f(1, 0.5), \" \", f(-0, 0))\ns is id(\"a\")\n"
         "print(s + 1, \" \", s == 1, \" \", s != 1, \" \", id(nil) == nil, \" \", id(nil) != 0)\ntry\n  print(s - 1)\n"
         "catch e\n  print(e)\nend\ntry\n  print(id(nil) * 2)\ncatch e\n  print(e)\nend\ntry\n  print(id(true) < 1)\n"
         "catch e\n  print(e)\nend\ntry\n  print(1 <= s)\ncatch e\n  print(e)\nend\ntry\n  print(n / 0)\ncatch e\n"
         "  print(e)\nend\ntry\n  print(f(s, 1))\ncatch e\n  print(e)\nend",
         "nan nan true false true false false false\nnan nan nan nan nan nan -inf\nnan 0.5 0\na1 false true true true\n[E200] 타입 불일치\n[E200] 타입 불일치\n[E200] ordering comparison operands must be numbers\n[E200] ordering comparison operands must be numbers\n[E202] division by zero\n[E200] 타입 불일치", "", 0},
        {"a field site that hit instances and dictionaries, then nil",
         "func getx(o) do\n  return o.x\nend\nclass P do\n  x is 3\nend\ns is getx({\"x\": 1}) + getx(P())\n"
         "t is getx(5)\nprint(getx(nil))",
         "", "[E201]", 2},
    };
    for (const ProgramCase& c : cases) {
        JitChunk chunk = compile_program(c.source);
        const RunOutcome plain = run_fresh(chunk, false);
        if (c.message[0] == '\0') {
            EXPECT_FALSE(plain.threw) << c.label << ": " << plain.message;
        } else {
            EXPECT_TRUE(plain.threw) << c.label;
            EXPECT_EQ(plain.message.rfind(c.message, 0), 0u) << c.label << ": " << plain.message;
            EXPECT_EQ(plain.line, c.line) << c.label;
        }
        expect_same_both_ways(chunk, plain.threw ? std::string() : std::string(c.out) + "\n", c.label);
    }
}

// Runs the hand-made chunk both ways after checking that its copy fuses a
// run starting at `head`.
// `direct`: whether the run hands its operation the loaded values.
void expect_fused_run(JitChunk& chunk, std::size_t head, const std::string& expected_out, const std::string& label,
                      bool direct = false) {
    chunk.top_regs = 8;
    zevo::vm::ExecCode exec;
    zevo::vm::build_exec_code(chunk, exec);
    ASSERT_LT(head, exec.code.size());
    EXPECT_GE(zevo::vm::exec_handler(exec.code[head]), zevo::vm::kExecFusedBase) << label;
    EXPECT_EQ(zevo::vm::exec_is_direct(zevo::vm::exec_handler(exec.code[head])), direct) << label;
    expect_same_both_ways(chunk, expected_out, label);
}

JitInst inst(JitOp op, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::int32_t aux, int line) {
    return JitInst(op, a, b, c, aux, -1, line);
}

TEST_F(VmTest, FusedLoadsRunInOrder) {
    // MOVE R1 R0 then MOVE R0 R1: the second reads what the first wrote.
    JitChunk chunk;
    const int one = chunk.add_const(Value::number(1));
    const int two = chunk.add_const(Value::number(2));
    chunk.code = {
        inst(JitOp::LOAD_CONST, 0, 0, 0, one, 1), inst(JitOp::LOAD_CONST, 1, 0, 0, two, 1),
        inst(JitOp::MOVE, 1, 0, 0, 0, 1),         inst(JitOp::MOVE, 0, 1, 0, 0, 1),
        inst(JitOp::ADD, 2, 0, 1, 0, 1),          inst(JitOp::PRINT, 2, 0, 0, 1, 1),
        inst(JitOp::HALT, 0, 0, 0, 0, 1),
    };
    expect_fused_run(chunk, 2, "2\n", "aliased moves");
}

TEST_F(VmTest, DirectRunHandsOverWhatItsLoadsWrote) {
    // MOVE R1 R0 then MOVE R2 R1 feed SUB R3 R1 R2: the second load reads
    // the first one's result, so both operands are 5 and the result 0 (a
    // stale R1 would give 3). The registers keep what the loads wrote.
    JitChunk chunk;
    const int five = chunk.add_const(Value::number(5));
    const int two = chunk.add_const(Value::number(2));
    chunk.code = {
        inst(JitOp::LOAD_CONST, 0, 0, 0, five, 1), inst(JitOp::LOAD_CONST, 1, 0, 0, two, 1),
        inst(JitOp::MOVE, 1, 0, 0, 0, 1),          inst(JitOp::MOVE, 2, 1, 0, 0, 1),
        inst(JitOp::SUB, 3, 1, 2, 0, 1),           inst(JitOp::PRINT, 1, 0, 0, 3, 1),
        inst(JitOp::HALT, 0, 0, 0, 0, 1),
    };
    expect_fused_run(chunk, 2, "550\n", "direct operands", true);
    // Operands handed over in their order: 5 - 2.
    chunk.code[3] = inst(JitOp::LOAD_CONST, 2, 0, 0, two, 1);
    expect_fused_run(chunk, 2, "523\n", "direct operands in order", true);
    // The same loads into an operation that reads them the other way
    // round go through the registers.
    chunk.code[4] = inst(JitOp::SUB, 3, 2, 1, 0, 1);
    expect_fused_run(chunk, 2, "52-3\n", "swapped operands", false);
}

TEST_F(VmTest, FusedRunCutByTheFrameEndRunsOnlyWhatIsInside) {
    // The function's range ends before its RETURN_VAL: the load inside the
    // range runs, the frame ends, and the call gives nil.
    JitChunk chunk;
    const int seven = chunk.add_const(Value::number(7));
    chunk.code = {
        inst(JitOp::MAKE_LAMBDA, 0, 0, 0, 0, 1), inst(JitOp::CALL_FUNC, 1, 0, 2, 0, 1),
        inst(JitOp::PRINT, 1, 0, 0, 1, 1),       inst(JitOp::HALT, 0, 0, 0, 0, 1),
        inst(JitOp::LOAD_CONST, 0, 0, 0, seven, 2), inst(JitOp::MOVE, 1, 0, 0, 0, 2),
        inst(JitOp::RETURN_VAL, 1, 0, 0, 0, 2),
    };
    JitFuncInfo fn;
    fn.name = "f";
    fn.nregs = 4;
    fn.code_start = 4;
    fn.code_end = 6;
    chunk.functions.push_back(fn);
    expect_fused_run(chunk, 5, "nil\n", "frame end inside a run");
}

TEST_F(VmTest, ResultReturnedAtOnceOnlyInsideTheFrame) {
    // ADD R2 R0 R1 then RETURN_VAL R2: the ADD returns its sum. With the
    // function's range ending before the RETURN_VAL the frame just ends,
    // and the call gives nil.
    JitChunk chunk;
    const int three = chunk.add_const(Value::number(3));
    chunk.code = {
        inst(JitOp::MAKE_LAMBDA, 0, 0, 0, 0, 1),   inst(JitOp::LOAD_CONST, 3, 0, 0, three, 1),
        inst(JitOp::LOAD_CONST, 4, 0, 0, three, 1), inst(JitOp::CALL_FUNC, 1, 0, 3, 2, 1),
        inst(JitOp::PRINT, 1, 0, 0, 1, 1),         inst(JitOp::HALT, 0, 0, 0, 0, 1),
        inst(JitOp::ADD, 2, 0, 1, 0, 2),           inst(JitOp::RETURN_VAL, 2, 0, 0, 0, 2),
    };
    JitFuncInfo fn;
    fn.name = "f";
    fn.params = {"a", "b"};
    fn.nregs = 4;
    fn.code_start = 6;
    fn.code_end = 8;
    chunk.functions.push_back(fn);
    chunk.top_regs = 8;
    zevo::vm::ExecCode exec;
    zevo::vm::build_exec_code(chunk, exec);
    EXPECT_GE(zevo::vm::exec_handler(exec.code[6]), zevo::vm::kExecReturnBase);
    expect_same_both_ways(chunk, "6\n", "returned sum");
    chunk.functions[0].code_end = 7;
    expect_same_both_ways(chunk, "nil\n", "frame ends before the return");
}

TEST_F(VmTest, FusedCopyKeepsEveryOtherSlotAsWritten) {
    JitChunk chunk = compile_program(
        "func f(a, b) do\n  i is 0\n  while i < a do\n    i is i + b\n  end\n  return i\nend\nprint(f(10, 3))");
    const std::vector<JitInst> before = chunk.code;
    zevo::vm::ExecCode exec;
    zevo::vm::build_exec_code(chunk, exec);
    ASSERT_EQ(exec.code.size(), chunk.code.size());
    std::size_t fused = 0;
    std::size_t retargeted = 0;
    for (std::size_t i = 0; i < chunk.code.size(); ++i) {
        // The chunk itself is untouched, and every slot keeps its opcode
        // and operands but for the folds: a result written straight into
        // the variable its MOVE copied it to (the MOVE reversed), and an
        // operand read from the register its copy came from.
        EXPECT_EQ(chunk.code[i].op, before[i].op);
        EXPECT_EQ(exec.code[i].op, chunk.code[i].op);
        EXPECT_EQ(exec.code[i].aux, chunk.code[i].aux);
        const JitInst& was = chunk.code[i];
        const JitInst& now = exec.code[i];
        if (now.a != was.a) {
            ASSERT_LT(i + 1, chunk.code.size());
            const JitInst& move = chunk.code[i + 1];
            ASSERT_EQ(move.opcode(), JitOp::MOVE) << i;
            EXPECT_EQ(move.b, was.a) << i;
            EXPECT_EQ(now.a, move.a) << i;
            EXPECT_EQ(exec.code[i + 1].a, move.b) << i;
            EXPECT_EQ(exec.code[i + 1].b, move.a) << i;
            ++retargeted;
            ++i;
            continue;
        }
        if (now.b != was.b) {
            bool copied = false;
            for (std::size_t k = i; k-- > 0 && !copied;)
                copied = chunk.code[k].opcode() == JitOp::MOVE && chunk.code[k].a == was.b && chunk.code[k].b == now.b;
            EXPECT_TRUE(copied) << i;
        }
        if (zevo::vm::exec_handler(exec.code[i]) != exec.code[i].op) ++fused;
    }
    EXPECT_GT(fused, 0u);
    // `i is i + b` writes its sum straight into i.
    EXPECT_EQ(retargeted, 1u);
    // `i < a` and `i + b` read their two loads' registers directly.
    std::size_t direct = 0;
    for (const JitInst& in : exec.code) direct += zevo::vm::exec_is_direct(zevo::vm::exec_handler(in)) ? 1 : 0;
    EXPECT_EQ(direct, 2u);
    // A jump target splits a run: no run that starts before a target
    // reaches across it.
    for (std::size_t i = 0; i < chunk.code.size(); ++i) {
        const JitInst& in = chunk.code[i];
        if (in.opcode() != JitOp::JUMP && in.opcode() != JitOp::JUMP_IF_FALSE) continue;
        const std::size_t target = static_cast<std::size_t>(in.aux);
        for (std::size_t back = 1; back <= 3 && back <= target; ++back) {
            const std::uint16_t h = zevo::vm::exec_handler(exec.code[target - back]);
            if (h < zevo::vm::kExecFusedBase) continue;
            const int loads = zevo::vm::exec_fused_loads(h);
            EXPECT_LT(static_cast<std::size_t>(loads), back) << "run at " << target - back << " crosses " << target;
        }
    }
}

// The ADD at `consumer` appends in place exactly when `appends`.
void expect_appending(JitChunk& chunk, std::size_t consumer, bool appends, const std::string& expected_out,
                      const std::string& label) {
    chunk.top_regs = 8;
    zevo::vm::ExecCode exec;
    zevo::vm::build_exec_code(chunk, exec);
    ASSERT_LT(consumer, exec.code.size());
    EXPECT_EQ(zevo::vm::exec_appends(exec.code[consumer]), appends) << label;
    expect_same_both_ways(chunk, expected_out, label);
}

TEST_F(VmTest, ChainOfStringAddsAppendsOnlyToAStringNothingElseHolds) {
    JitChunk chunk;
    const int a = chunk.add_const(Value("a"));
    const int b = chunk.add_const(Value("b"));
    // R1 = "a" + "b", then R4 = R1 + "b"; R1 is printed afterwards, so it
    // must keep "ab".
    chunk.code = {
        inst(JitOp::LOAD_CONST, 2, 0, 0, a, 1), inst(JitOp::LOAD_CONST, 3, 0, 0, b, 1),
        inst(JitOp::ADD, 1, 2, 3, 0, 1),        inst(JitOp::LOAD_NIL, 5, 0, 0, 0, 1),
        inst(JitOp::ADD, 4, 1, 3, 0, 1),        inst(JitOp::PRINT, 1, 0, 0, 4, 1),
        inst(JitOp::HALT, 0, 0, 0, 0, 1),
    };
    expect_appending(chunk, 4, false, "abababb\n", "left operand read later");
    // Printing from R2 on leaves R1 dead: the sum appends.
    chunk.code[5] = inst(JitOp::PRINT, 2, 0, 0, 3, 1);
    expect_appending(chunk, 4, true, "ababb\n", "left operand dead");
    // The result written over the left operand.
    chunk.code[4] = inst(JitOp::ADD, 1, 1, 3, 0, 1);
    chunk.code[5] = inst(JitOp::PRINT, 1, 0, 0, 3, 1);
    expect_appending(chunk, 4, true, "abbab\n", "result over the left operand");
    // An instruction between that reads the left operand keeps it.
    chunk.code[3] = inst(JitOp::MOVE, 5, 1, 0, 0, 1);
    chunk.code[5] = inst(JitOp::PRINT, 1, 0, 0, 5, 1);
    expect_appending(chunk, 4, false, "abbab0ab\n", "left operand copied between");
    // A sum of a string with itself.
    chunk.code[3] = inst(JitOp::LOAD_NIL, 5, 0, 0, 0, 1);
    chunk.code[4] = inst(JitOp::ADD, 1, 1, 1, 0, 1);
    expect_appending(chunk, 4, false, "ababab0nil\n", "string plus itself");
}

TEST_F(VmTest, ChainAddThatIsAJumpTargetDoesNotAppend) {
    // R1 holds a constant when the jump lands on the ADD at 4: appending
    // there would change the constant. Without the jump it is the first
    // ADD's fresh string.
    JitChunk chunk;
    const int x = chunk.add_const(Value("x"));
    const int y = chunk.add_const(Value("y"));
    chunk.code = {
        inst(JitOp::LOAD_CONST, 1, 0, 0, x, 1), inst(JitOp::JUMP, 0, 0, 0, 4, 1),
        inst(JitOp::ADD, 1, 1, 1, 0, 1),        inst(JitOp::LOAD_CONST, 2, 0, 0, y, 1),
        inst(JitOp::ADD, 3, 1, 2, 0, 1),        inst(JitOp::LOAD_CONST, 1, 0, 0, x, 1),
        inst(JitOp::PRINT, 1, 0, 0, 3, 1),      inst(JitOp::HALT, 0, 0, 0, 0, 1),
    };
    expect_appending(chunk, 4, false, "x0x0\n", "jump target after a producer");
    chunk.code[1] = inst(JitOp::LOAD_NIL, 6, 0, 0, 0, 1);
    expect_appending(chunk, 4, true, "xyxxy\n", "no jump");
}

// Builds the copy of a hand-made chunk and runs it both ways.
zevo::vm::ExecCode copy_of(JitChunk& chunk);

TEST_F(VmTest, StringGrowsInPlaceOnlyWhileItsRegisterAloneHoldsIt) {
    JitChunk chunk;
    const int a = chunk.add_const(Value("a"));
    const int b = chunk.add_const(Value("b"));
    const int c = chunk.add_const(Value("c"));
    // R0 = R0 + "b", then R0 = R0 + "c", each through a copy in R1 that
    // nothing reads afterwards: the second appends to the first's string.
    chunk.code = {
        inst(JitOp::LOAD_CONST, 0, 0, 0, a, 1), inst(JitOp::MOVE, 1, 0, 0, 0, 1),
        inst(JitOp::LOAD_CONST, 2, 0, 0, b, 1), inst(JitOp::ADD, 0, 1, 2, 0, 1),
        inst(JitOp::LOAD_NIL, 6, 0, 0, 0, 1),   inst(JitOp::MOVE, 1, 0, 0, 0, 1),
        inst(JitOp::LOAD_CONST, 2, 0, 0, c, 1), inst(JitOp::ADD, 0, 1, 2, 0, 1),
        inst(JitOp::LOAD_NIL, 6, 0, 0, 0, 1),   inst(JitOp::PRINT, 0, 0, 0, 1, 1),
        inst(JitOp::HALT, 0, 0, 0, 0, 1),
    };
    zevo::vm::ExecCode exec = copy_of(chunk);
    EXPECT_TRUE(zevo::vm::exec_builds_in_place(exec.code[3]));
    EXPECT_TRUE(zevo::vm::exec_builds_in_place(exec.code[7]));
    expect_same_both_ways(chunk, "abc\n", "grown in place");
    // The constant the first ADD read is untouched.
    EXPECT_EQ(chunk.constants[static_cast<std::size_t>(a)].as_string()->str, "a");

    // A copy taken between and printed later: the copy releases the string.
    chunk.code[5] = inst(JitOp::MOVE, 5, 0, 0, 0, 1);
    chunk.code[6] = inst(JitOp::MOVE, 1, 0, 0, 0, 1);
    chunk.code[8] = inst(JitOp::PRINT, 5, 0, 0, 1, 1);
    exec = copy_of(chunk);
    EXPECT_TRUE(zevo::vm::exec_builds_in_place(exec.code[7]));
    EXPECT_EQ(zevo::vm::exec_handler(exec.code[5]), zevo::vm::kExecReleasingMove);
    expect_same_both_ways(chunk, "ab\nabb\n", "copy kept");

    // Control entering between the copy in R1 and the ADD: R1 may hold the
    // string from before, so the copy feeds no in-place ADD.
    chunk.code[5] = inst(JitOp::MOVE, 1, 0, 0, 0, 1);
    chunk.code[6] = inst(JitOp::LOAD_CONST, 2, 0, 0, c, 1);
    chunk.code[4] = inst(JitOp::JUMP_IF_FALSE, 6, 0, 0, 6, 1);
    chunk.code[8] = inst(JitOp::LOAD_NIL, 6, 0, 0, 0, 1);
    exec = copy_of(chunk);
    EXPECT_FALSE(zevo::vm::exec_builds_in_place(exec.code[7]));
    expect_same_both_ways(chunk, "ac\n", "copy at a jump target");

    // The register handed to something that may keep it: nothing builds.
    chunk.code[4] = inst(JitOp::STORE_GLOBAL, 0, 0, 0, 0, 1);
    chunk.code[8] = inst(JitOp::LOAD_GLOBAL, 5, 0, 0, 0, 1);
    chunk.code[9] = inst(JitOp::PRINT, 5, 0, 0, 1, 1);
    chunk.global_names = {"g"};
    exec = copy_of(chunk);
    EXPECT_FALSE(zevo::vm::exec_builds_in_place(exec.code[3]));
    EXPECT_FALSE(zevo::vm::exec_builds_in_place(exec.code[7]));
    expect_same_both_ways(chunk, "ab\n", "register stored in a global");

    // With native code allowed, a register still builds in place; an ADD
    // that appends a string constant is known to build strings, so native
    // code leaves its frame to the loop.
    chunk.code[4] = inst(JitOp::LOAD_NIL, 6, 0, 0, 0, 1);
    chunk.code[8] = inst(JitOp::LOAD_NIL, 6, 0, 0, 0, 1);
    chunk.code[9] = inst(JitOp::PRINT, 0, 0, 0, 1, 1);
    chunk.top_regs = 8;
    exec = zevo::vm::ExecCode{};
    zevo::vm::build_exec_code(chunk, exec, true);
    EXPECT_TRUE(zevo::vm::exec_builds_in_place(exec.code[7]));
    EXPECT_TRUE(zevo::vm::exec_leaves_to_interpreter(exec.code[7]));
    // The same ADD of a register nothing shows to be a string: left to
    // native code until the loop has made a string with it.
    chunk.code[6] = inst(JitOp::MOVE, 2, 0, 0, 0, 1);
    exec = zevo::vm::ExecCode{};
    zevo::vm::build_exec_code(chunk, exec, true);
    EXPECT_TRUE(zevo::vm::exec_builds_in_place(exec.code[7]));
    EXPECT_FALSE(zevo::vm::exec_leaves_to_interpreter(exec.code[7]));
}

TEST_F(VmTest, GlobalGrowsInPlaceUnderNativeCodeOnlyByStringConstants) {
    // g = g + "x" (R1 a constant), then g = g + R3 (a register), each in
    // the LOAD_GLOBAL, ADD, STORE_GLOBAL shape; a last load of g prints it.
    JitChunk chunk;
    const int x = chunk.add_const(Value("x"));
    chunk.global_names = {"g"};
    chunk.code = {
        inst(JitOp::LOAD_CONST, 1, 0, 0, x, 1),  inst(JitOp::STORE_GLOBAL, 1, 0, 0, 0, 1),
        inst(JitOp::LOAD_GLOBAL, 2, 0, 0, 0, 1), inst(JitOp::LOAD_CONST, 1, 0, 0, x, 1),
        inst(JitOp::ADD, 2, 2, 1, 0, 1),         inst(JitOp::STORE_GLOBAL, 2, 0, 0, 0, 1),
        inst(JitOp::LOAD_CONST, 3, 0, 0, x, 1),  inst(JitOp::MOVE, 4, 3, 0, 0, 1),
        inst(JitOp::LOAD_GLOBAL, 2, 0, 0, 0, 1), inst(JitOp::ADD, 2, 2, 4, 0, 1),
        inst(JitOp::STORE_GLOBAL, 2, 0, 0, 0, 1), inst(JitOp::LOAD_GLOBAL, 5, 0, 0, 0, 1),
        inst(JitOp::PRINT, 5, 0, 0, 1, 1),       inst(JitOp::HALT, 0, 0, 0, 0, 1),
    };
    chunk.top_regs = 8;
    for (const bool native : {false, true}) {
        zevo::vm::ExecCode exec;
        zevo::vm::build_exec_code(chunk, exec, native);
        EXPECT_TRUE(zevo::vm::exec_builds_in_place(exec.code[4])) << native;
        EXPECT_TRUE(zevo::vm::exec_leaves_to_interpreter(exec.code[4])) << native;
        // Native code never releases a global's string: it grows only where
        // every other load of g stays interpreted.
        EXPECT_EQ(zevo::vm::exec_builds_in_place(exec.code[9]), !native) << native;
        EXPECT_EQ(zevo::vm::exec_handler(exec.code[11]), zevo::vm::kExecReleasingLoadGlobal) << native;
        EXPECT_TRUE(zevo::vm::exec_leaves_to_interpreter(exec.code[11])) << native;
    }
    expect_same_both_ways(chunk, "xxx\n", "global grown twice");
}

TEST_F(VmTest, StringCopyFeedsNoInPlaceAddAcrossAFrameEnd) {
    // f's last instruction copies R0 into R1; the ADD just past its end
    // belongs to no frame that ran the copy.
    JitChunk chunk;
    const int x = chunk.add_const(Value("x"));
    chunk.code = {
        inst(JitOp::MAKE_LAMBDA, 4, 0, 0, 0, 1), inst(JitOp::LOAD_CONST, 3, 0, 0, x, 1),
        inst(JitOp::CALL_FUNC, 1, 4, 3, 1, 1),   inst(JitOp::PRINT, 1, 0, 0, 1, 1),
        inst(JitOp::HALT, 0, 0, 0, 0, 1),        inst(JitOp::LOAD_CONST, 2, 0, 0, x, 2),
        inst(JitOp::MOVE, 1, 0, 0, 0, 2),        inst(JitOp::ADD, 0, 1, 2, 0, 2),
        inst(JitOp::RETURN_NONE, 0, 0, 0, 0, 2),
    };
    JitFuncInfo fn;
    fn.name = "f";
    fn.params = {"a"};
    fn.nregs = 4;
    fn.code_start = 5;
    fn.code_end = 7;
    chunk.functions = {fn};
    zevo::vm::ExecCode exec = copy_of(chunk);
    EXPECT_FALSE(zevo::vm::exec_builds_in_place(exec.code[7]));
    expect_same_both_ways(chunk, "nil\n", "frame ends before the add");
    chunk.functions[0].code_end = 8;
    exec = copy_of(chunk);
    EXPECT_TRUE(zevo::vm::exec_builds_in_place(exec.code[7]));
    expect_same_both_ways(chunk, "nil\n", "add inside the frame");
}

TEST_F(VmTest, BuildLoopGrowsOneString) {
    JitChunk chunk = compile_program(
        "func build(n) do\n  s is \"\"\n  for k in 1 to n do\n    s is s + \"ab\"\n  end\n  return length(s)\nend\n"
        "print(build(1000))");
    zevo::vm::ExecCode exec;
    zevo::vm::build_exec_code(chunk, exec);
    std::size_t building = 0;
    for (const JitInst& in : exec.code) building += zevo::vm::exec_builds_in_place(in) ? 1 : 0;
    EXPECT_EQ(building, 1u);
    expect_same_both_ways(chunk, "2000\n", "build loop");
}

zevo::vm::ExecCode copy_of(JitChunk& chunk) {
    chunk.top_regs = 8;
    zevo::vm::ExecCode exec;
    zevo::vm::build_exec_code(chunk, exec);
    return exec;
}

TEST_F(VmTest, ResultWrittenStraightIntoTheVariableItsMoveCopiesItTo) {
    JitChunk chunk;
    const int two = chunk.add_const(Value::number(2));
    const int three = chunk.add_const(Value::number(3));
    // R3 = R0 * R1, then R0 = R3: the product goes to R0 at once, the MOVE
    // turns round, and both registers end with 6. The MUL reads the R0 it
    // overwrites.
    chunk.code = {
        inst(JitOp::LOAD_CONST, 0, 0, 0, two, 1), inst(JitOp::LOAD_CONST, 1, 0, 0, three, 1),
        inst(JitOp::MUL, 3, 0, 1, 0, 1),          inst(JitOp::MOVE, 0, 3, 0, 0, 1),
        inst(JitOp::PRINT, 0, 0, 0, 4, 1),        inst(JitOp::HALT, 0, 0, 0, 0, 1),
    };
    zevo::vm::ExecCode exec = copy_of(chunk);
    EXPECT_EQ(exec.code[2].a, 0u);
    EXPECT_EQ(exec.code[3].a, 3u);
    EXPECT_EQ(exec.code[3].b, 0u);
    expect_same_both_ways(chunk, "6306\n", "retargeted product");

    // A MOVE that a jump also reaches copies what R3 holds there.
    chunk.code = {
        inst(JitOp::LOAD_CONST, 0, 0, 0, two, 1),   inst(JitOp::LOAD_CONST, 3, 0, 0, three, 1),
        inst(JitOp::JUMP_IF_TRUE, 0, 0, 0, 4, 1),   inst(JitOp::MUL, 3, 0, 0, 0, 1),
        inst(JitOp::MOVE, 1, 3, 0, 0, 1),           inst(JitOp::PRINT, 0, 0, 0, 4, 1),
        inst(JitOp::HALT, 0, 0, 0, 0, 1),
    };
    exec = copy_of(chunk);
    EXPECT_EQ(exec.code[3].a, 3u);
    EXPECT_EQ(exec.code[4].a, 1u);
    expect_same_both_ways(chunk, "2303\n", "move that is a jump target");

    // A function whose range ends between the operation and its MOVE: the
    // frame ends with R1 untouched, so nothing is renamed.
    chunk.code = {
        inst(JitOp::MAKE_LAMBDA, 0, 0, 0, 0, 1),    inst(JitOp::LOAD_CONST, 3, 0, 0, two, 1),
        inst(JitOp::LOAD_CONST, 4, 0, 0, three, 1), inst(JitOp::CALL_FUNC, 1, 0, 3, 2, 1),
        inst(JitOp::PRINT, 1, 0, 0, 1, 1),          inst(JitOp::HALT, 0, 0, 0, 0, 1),
        inst(JitOp::ADD, 2, 0, 1, 0, 2),            inst(JitOp::MOVE, 0, 2, 0, 0, 2),
        inst(JitOp::RETURN_VAL, 0, 0, 0, 0, 2),
    };
    JitFuncInfo fn;
    fn.name = "f";
    fn.params = {"a", "b"};
    fn.nregs = 4;
    fn.code_start = 6;
    fn.code_end = 9;
    chunk.functions = {fn};
    exec = copy_of(chunk);
    EXPECT_EQ(exec.code[6].a, 0u);
    expect_same_both_ways(chunk, "5\n", "renamed inside the frame");
    chunk.functions[0].code_end = 7;
    exec = copy_of(chunk);
    EXPECT_EQ(exec.code[6].a, 2u);
    EXPECT_EQ(exec.code[7].a, 0u);
    expect_same_both_ways(chunk, "nil\n", "frame ends before the move");
}

TEST_F(VmTest, OperandReadFromTheRegisterItsCopyCameFrom) {
    JitChunk chunk;
    const int two = chunk.add_const(Value::number(2));
    const int five = chunk.add_const(Value::number(5));
    // R4 = R0; R5 = R1 * R1; R6 = R4 - R5: the SUB reads R0 itself.
    chunk.code = {
        inst(JitOp::LOAD_CONST, 0, 0, 0, five, 1), inst(JitOp::LOAD_CONST, 1, 0, 0, two, 1),
        inst(JitOp::MOVE, 4, 0, 0, 0, 1),          inst(JitOp::MUL, 5, 1, 1, 0, 1),
        inst(JitOp::SUB, 6, 4, 5, 0, 1),           inst(JitOp::PRINT, 4, 0, 0, 3, 1),
        inst(JitOp::HALT, 0, 0, 0, 0, 1),
    };
    zevo::vm::ExecCode exec = copy_of(chunk);
    EXPECT_EQ(exec.code[4].b, 0u);
    expect_same_both_ways(chunk, "541\n", "operand through its copy");

    // The source overwritten after the copy: the SUB must read the copy.
    chunk.code[3] = inst(JitOp::LOAD_CONST, 0, 0, 0, two, 1);
    chunk.code[4] = inst(JitOp::SUB, 6, 4, 0, 0, 1);
    exec = copy_of(chunk);
    EXPECT_EQ(exec.code[4].b, 4u);
    expect_same_both_ways(chunk, "503\n", "source written after the copy");

    // Control entering between the copy and its reader keeps the copy.
    chunk.code = {
        inst(JitOp::LOAD_CONST, 0, 0, 0, five, 1), inst(JitOp::LOAD_CONST, 4, 0, 0, two, 1),
        inst(JitOp::JUMP_IF_TRUE, 0, 0, 0, 4, 1),  inst(JitOp::MOVE, 4, 0, 0, 0, 1),
        inst(JitOp::NEG, 6, 4, 0, 0, 1),           inst(JitOp::PRINT, 4, 0, 0, 3, 1),
        inst(JitOp::HALT, 0, 0, 0, 0, 1),
    };
    exec = copy_of(chunk);
    EXPECT_EQ(exec.code[4].b, 4u);
    expect_same_both_ways(chunk, "20-2\n", "reader that is a jump target");
}

// Whether the run starting at `head` skips any store (D, r or k loads).
bool skips_a_store(const zevo::vm::ExecCode& exec, std::size_t head) {
    const std::string_view kinds = zevo::vm::exec_run_kinds(zevo::vm::exec_handler(exec.code[head]));
    return kinds.find_first_of("Drk") != std::string_view::npos;
}

TEST_F(VmTest, LoadsSkipOnlyStoresThatNothingReads) {
    // The loop's runs leave out most of their scratch stores.
    {
        JitChunk chunk = compile_program(
            "func run(n) do\n  acc is 0\n  i is 0\n  while i < n do\n    acc is (acc + i * 7 - (i % 13)) % 1003\n"
            "    i is i + 1\n  end\n  return acc\nend\nprint(run(500))");
        zevo::vm::ExecCode exec;
        zevo::vm::build_exec_code(chunk, exec);
        std::size_t skipping = 0;
        for (std::size_t i = 0; i < exec.code.size(); ++i) skipping += skips_a_store(exec, i) ? 1 : 0;
        EXPECT_GE(skipping, 3u);
    }
    JitChunk chunk;
    const int five = chunk.add_const(Value::number(5));
    const int two = chunk.add_const(Value::number(2));
    // MOVE R1 R0; MOVE R2 R1; SUB R3 R1 R2 with only R3 read afterwards:
    // the second load reads what the first stored, so that store stays.
    chunk.code = {
        inst(JitOp::LOAD_CONST, 0, 0, 0, five, 1), inst(JitOp::LOAD_CONST, 1, 0, 0, two, 1),
        inst(JitOp::MOVE, 1, 0, 0, 0, 1),          inst(JitOp::MOVE, 2, 1, 0, 0, 1),
        inst(JitOp::SUB, 3, 1, 2, 0, 1),           inst(JitOp::PRINT, 3, 0, 0, 1, 1),
        inst(JitOp::HALT, 0, 0, 0, 0, 1),
    };
    zevo::vm::ExecCode exec = copy_of(chunk);
    EXPECT_EQ(zevo::vm::exec_run_kinds(zevo::vm::exec_handler(exec.code[2])), "RR");
    expect_same_both_ways(chunk, "0\n", "load read by the next load");
    // R1 a constant and both loads' values only handed over: no store.
    chunk.code[3] = inst(JitOp::LOAD_CONST, 2, 0, 0, two, 1);
    exec = copy_of(chunk);
    EXPECT_EQ(zevo::vm::exec_run_kinds(zevo::vm::exec_handler(exec.code[2])), "rk");
    expect_same_both_ways(chunk, "3\n", "handed values");
    // A jump reads the copy's register at its target: the store stays.
    chunk.code = {
        inst(JitOp::LOAD_CONST, 0, 0, 0, five, 1), inst(JitOp::MOVE, 1, 0, 0, 0, 1),
        inst(JitOp::JUMP, 0, 0, 0, 4, 1),          inst(JitOp::LOAD_CONST, 1, 0, 0, two, 1),
        inst(JitOp::PRINT, 1, 0, 0, 1, 1),         inst(JitOp::HALT, 0, 0, 0, 0, 1),
    };
    exec = copy_of(chunk);
    EXPECT_EQ(zevo::vm::exec_run_kinds(zevo::vm::exec_handler(exec.code[1])), "R");
    expect_same_both_ways(chunk, "5\n", "register read at the jump's target");
    // Read by nothing: the jump's run skips the store, R1 keeps nil.
    chunk.code[4] = inst(JitOp::PRINT, 0, 0, 0, 1, 1);
    exec = copy_of(chunk);
    EXPECT_EQ(zevo::vm::exec_run_kinds(zevo::vm::exec_handler(exec.code[1])), "D");
    expect_same_both_ways(chunk, "5\n", "dead copy before a jump");
    // A catch handler may read any register an instruction leaves behind.
    chunk.code = {
        inst(JitOp::TRY_BEGIN, 2, 0, 0, 5, 1), inst(JitOp::LOAD_NIL, 0, 0, 0, 0, 1),
        inst(JitOp::LOAD_CONST, 1, 0, 0, five, 1), inst(JitOp::NEG, 3, 0, 0, 0, 1),
        inst(JitOp::HALT, 0, 0, 0, 0, 1),      inst(JitOp::PRINT, 1, 0, 0, 1, 1),
        inst(JitOp::HALT, 0, 0, 0, 0, 1),
    };
    exec = copy_of(chunk);
    EXPECT_EQ(zevo::vm::exec_run_kinds(zevo::vm::exec_handler(exec.code[2])), "K");
    expect_same_both_ways(chunk, "5\n", "register a catch handler reads");
}

// The slots of a copy whose handler is `handler`.
std::vector<std::size_t> slots_with(const zevo::vm::ExecCode& exec, std::uint16_t handler) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < exec.code.size(); ++i)
        if (zevo::vm::exec_handler(exec.code[i]) == handler) found.push_back(i);
    return found;
}

// The slots of counted loops' steps, whichever of the step handlers they have.
std::vector<std::size_t> step_slots(const zevo::vm::ExecCode& exec) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < exec.code.size(); ++i) {
        const std::uint16_t h = zevo::vm::exec_handler(exec.code[i]);
        if (h == zevo::vm::kExecForStep || h == zevo::vm::kExecForStepUp || h == zevo::vm::kExecForStepUpStoring)
            found.push_back(i);
    }
    return found;
}

TEST_F(VmTest, CountedLoopStepsTestsAndBranchesInOneSlot) {
    // The copy before `acc is acc + 1` runs with the step; `continue`
    // jumps straight to the step's own slot.
    const char* source =
        "func run(n) do\n  acc is 0\n  for i in 1 to n do\n    if i % 3 == 0 then\n      acc is acc + i\n"
        "      continue\n    else\n      acc is acc + 1\n    end\n  end\n  return acc\nend\nprint(run(10), \" \", run(0))";
    JitChunk chunk = compile_program(source);
    zevo::vm::ExecCode exec = copy_of(chunk);
    const std::vector<std::size_t> steps = step_slots(exec);
    ASSERT_EQ(steps.size(), 1u);
    const std::size_t step = steps[0];
    // The copy there is the turned-round MOVE of `acc is acc + 1`, which
    // nothing reads: the step skips it.
    EXPECT_EQ(zevo::vm::exec_handler(exec.code[step - 1]), zevo::vm::kExecForStepAfterDeadCopy);
    EXPECT_EQ(zevo::vm::exec_loop_head(exec.code[step]), static_cast<std::uint32_t>(exec.code[step + 1].aux));
    expect_same_both_ways(chunk, "25 0\n", "counted loop");

    // The function ending at the jump back: the step is a plain ADD and
    // the frame ends after the first turn.
    ASSERT_EQ(chunk.functions.size(), 1u);
    chunk.functions[0].code_end = step + 1;
    exec = copy_of(chunk);
    EXPECT_TRUE(step_slots(exec).empty());
    expect_same_both_ways(chunk, "nil nil\n", "frame ends before the jump back");

    // A head whose registers alias (the zero its step is compared with is
    // the loop's end) is not the compiler's layout: it runs as written.
    chunk = compile_program(source);
    const std::size_t head = static_cast<std::size_t>(chunk.code[step + 1].aux);
    chunk.code[head].c = chunk.code[head + 2].c;
    exec = copy_of(chunk);
    EXPECT_TRUE(step_slots(exec).empty());
    expect_same_both_ways(chunk, "0 0\n", "aliased head");

    // A copy into a variable read after the loop is made before the step.
    chunk = compile_program(
        "func run(n) do\n  acc is 0\n  last is 0\n  for i in 1 to n do\n    acc is acc + i\n    last is acc\n  end\n"
        "  return last\nend\nprint(run(10), \" \", run(0))");
    exec = copy_of(chunk);
    const std::vector<std::size_t> kept = step_slots(exec);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(zevo::vm::exec_handler(exec.code[kept[0] - 1]), zevo::vm::kExecForStepAfterCopy);
    expect_same_both_ways(chunk, "55 0\n", "copy kept before the step");
}

TEST_F(VmTest, ConstantStepsUpTestOnlyTheVariableAndTheEnd) {
    struct StepCase {
        const char* label;
        const char* source;
        std::uint16_t handler;  // of the loop's step
        const char* out;
    };
    using zevo::vm::kExecForStep;
    using zevo::vm::kExecForStepUp;
    const StepCase cases[] = {
        {"step one", "func run(n) do\n  acc is 0\n  for i in 1 to n do\n    acc is acc + i\n  end\n  return acc\nend\n"
         "print(run(10))\nprint(run(0))\nprint(run(1))", kExecForStepUp, "55\n0\n1"},
        {"fractional step and end", "func run() do\n  s is \"\"\n  for i in 0 to 2.2 step 0.5 do\n    s is s + i + \",\"\n  end\n"
         "  return s\nend\nprint(run())", kExecForStepUp, "0,0.5,1,1.5,2,"},
        {"break and continue", "func run(n) do\n  acc is 0\n  for i in 1 to n do\n    if i == 3 then\n      continue\n    end\n"
         "    if i == 6 then\n      break\n    end\n    acc is acc + i\n  end\n  return acc\nend\nprint(run(10))", kExecForStepUp, "12"},
        {"nested loops", "func run(n) do\n  acc is 0\n  for i in 1 to n do\n    for j in i to n step 2 do\n      acc is acc + j\n"
         "    end\n  end\n  return acc\nend\nprint(run(6))", kExecForStepUp, "50"},
        {"the loop variable assigned in the body", "func run() do\n  s is \"\"\n  for i in 1 to 10 do\n    s is s + i\n    i is i + 2\n"
         "  end\n  return s\nend\nprint(run())", kExecForStepUp, "14710"},
        {"the end changed in the body", "func run() do\n  n is 3\n  acc is 0\n  for i in 1 to n do\n    n is 10\n    acc is acc + i\n"
         "  end\n  return acc\nend\nprint(run())", kExecForStepUp, "6"},
        {"a step down", "func run() do\n  s is \"\"\n  for i in 3 to 1 step -1 do\n    s is s + i\n  end\n  return s\nend\n"
         "print(run())", kExecForStep, "321"},
        {"a step in a variable", "func run(k) do\n  s is \"\"\n  for i in 1 to 7 step k do\n    s is s + i\n  end\n  return s\nend\n"
         "print(run(3))", kExecForStep, "147"},
    };
    for (const StepCase& c : cases) {
        JitChunk chunk = compile_program(c.source);
        zevo::vm::ExecCode exec = copy_of(chunk);
        const std::vector<std::size_t> steps = step_slots(exec);
        ASSERT_FALSE(steps.empty()) << c.label;
        const std::uint16_t h = zevo::vm::exec_handler(exec.code[steps.back()]);
        EXPECT_EQ(h == zevo::vm::kExecForStepUpStoring ? kExecForStepUp : h, c.handler) << c.label;
        expect_same_both_ways(chunk, std::string(c.out) + "\n", c.label);
    }

    // An end or a start that is no number fails where the head fails.
    for (const char* source : {"func run() do\n  for i in 1 to \"x\" do\n    print(i)\n  end\nend\nrun()",
                               "func run() do\n  for i in \"a\" to 3 do\n    print(i)\n  end\nend\nrun()"}) {
        JitChunk chunk = compile_program(source);
        const RunOutcome plain = run_fresh(chunk, false);
        EXPECT_TRUE(plain.threw) << source;
        expect_same_both_ways(chunk, plain.out, source);
    }

    // A body that writes the step's or the zero's register, or a jump from
    // outside into the loop, is no constant step: it runs as written.
    const char* source =
        "func run(n) do\n  acc is 0\n  for i in 1 to n do\n    acc is acc + i\n  end\n  return acc\nend\nprint(run(5))";
    JitChunk compiled = compile_program(source);
    const zevo::vm::ExecCode first = copy_of(compiled);
    ASSERT_EQ(step_slots(first).size(), 1u);
    const std::size_t step = step_slots(first)[0];
    ASSERT_NE(zevo::vm::exec_handler(first.code[step]), kExecForStep);
    const std::size_t head = static_cast<std::size_t>(compiled.code[step + 1].aux);
    const std::uint16_t step_reg = compiled.code[step].c, zero_reg = compiled.code[head].c;
    // The body's first instruction, just past the head.
    const std::size_t body = head + zevo::vm::kForHeadLength;
    for (const std::uint16_t reg : {step_reg, zero_reg}) {
        JitChunk chunk = compile_program(source);
        ASSERT_EQ(chunk.code[body].opcode(), JitOp::MOVE);
        chunk.code[body].a = reg;
        const zevo::vm::ExecCode exec = copy_of(chunk);
        EXPECT_EQ(zevo::vm::exec_handler(exec.code[step]), kExecForStep);
        const RunOutcome traced = run_fresh(chunk, true);
        expect_same_both_ways(chunk, traced.out, "a body writing a loop register");
    }
    JitChunk chunk = compile_program(source);
    ASSERT_EQ(chunk.code[0].opcode(), JitOp::JUMP);
    chunk.code[0].aux = static_cast<std::int32_t>(body);
    const zevo::vm::ExecCode exec = copy_of(chunk);
    EXPECT_EQ(zevo::vm::exec_handler(exec.code[step]), kExecForStep);
}

TEST_F(VmTest, ComparisonsBranchOnTheirResultInTheirOwnSlot) {
    JitChunk chunk;
    const int one = chunk.add_const(Value::number(1));
    const int two = chunk.add_const(Value::number(2));
    auto program = [&](std::uint16_t left, std::uint16_t right, std::uint16_t shown, std::uint16_t shown_after_jump) {
        chunk.code = {
            inst(JitOp::LOAD_CONST, 0, 0, 0, one, 1),        inst(JitOp::LOAD_CONST, 1, 0, 0, two, 1),
            inst(JitOp::CMP_LT, 2, left, right, 0, 2),       inst(JitOp::JUMP_IF_FALSE, 2, 0, 0, 6, 2),
            inst(JitOp::PRINT, shown, 0, 0, 1, 3),           inst(JitOp::HALT, 0, 0, 0, 0, 3),
            inst(JitOp::PRINT, shown_after_jump, 0, 0, 1, 4), inst(JitOp::HALT, 0, 0, 0, 0, 4),
        };
    };
    struct BranchCase {
        const char* label;
        std::uint16_t left, right, shown, shown_after_jump;
        std::uint8_t flag;
        const char* out;
    };
    const BranchCase cases[] = {
        {"falls through, result unread", 0, 1, 0, 1, zevo::vm::kExecBranchesNext, "1\n"},
        {"jumps, result unread", 1, 0, 0, 1, zevo::vm::kExecBranchesNext, "2\n"},
        {"falls through, result read", 0, 1, 2, 1, zevo::vm::kExecBranchesNextStoring, "true\n"},
        {"jumps, result read there", 1, 0, 0, 2, zevo::vm::kExecBranchesNextStoring, "false\n"},
    };
    for (const BranchCase& c : cases) {
        program(c.left, c.right, c.shown, c.shown_after_jump);
        const zevo::vm::ExecCode exec = copy_of(chunk);
        EXPECT_EQ(zevo::vm::exec_branches_next(exec.code[2]), c.flag) << c.label;
        expect_same_both_ways(chunk, c.out, c.label);
    }

    // A jump straight onto the branch brings its own result (registers
    // start as 0).
    program(0, 1, 0, 1);
    chunk.code[0] = inst(JitOp::LOAD_BOOL, 2, 0, 0, 0, 1);
    chunk.code[1] = inst(JitOp::JUMP, 0, 0, 0, 3, 1);
    expect_same_both_ways(chunk, "0\n", "jump onto the branch");

    // A function whose range ends at the branch: the comparison stores and
    // the frame ends there.
    chunk.code = {
        inst(JitOp::MAKE_LAMBDA, 0, 0, 0, 0, 1),   inst(JitOp::CALL_FUNC, 1, 0, 2, 0, 1),
        inst(JitOp::PRINT, 1, 0, 0, 1, 1),         inst(JitOp::HALT, 0, 0, 0, 0, 1),
        inst(JitOp::LOAD_CONST, 0, 0, 0, one, 2),  inst(JitOp::LOAD_CONST, 1, 0, 0, two, 2),
        inst(JitOp::CMP_LT, 2, 0, 1, 0, 2),        inst(JitOp::JUMP_IF_FALSE, 2, 0, 0, 9, 2),
        inst(JitOp::RETURN_VAL, 2, 0, 0, 0, 3),    inst(JitOp::RETURN_VAL, 0, 0, 0, 0, 4),
    };
    JitFuncInfo fn;
    fn.name = "f";
    fn.nregs = 3;
    fn.code_start = 4;
    fn.code_end = 10;
    chunk.functions = {fn};
    zevo::vm::ExecCode exec = copy_of(chunk);
    EXPECT_NE(zevo::vm::exec_branches_next(exec.code[6]), 0);
    expect_same_both_ways(chunk, "true\n", "inside the function");
    chunk.functions[0].code_end = 7;
    exec = copy_of(chunk);
    EXPECT_EQ(zevo::vm::exec_branches_next(exec.code[6]), 0);
    expect_same_both_ways(chunk, "nil\n", "frame ends at the branch");

    // The remainder branch of a counted loop whose registers nothing reads
    // after it stores none of them.
    chunk = compile_program(
        "func run(n) do\n  acc is 0\n  for i in 1 to n do\n    if i % 3 == 0 then\n      acc is acc + i\n    else\n"
        "      acc is acc + 1\n    end\n  end\n  return acc\nend\nprint(run(10))");
    exec = copy_of(chunk);
    EXPECT_EQ(slots_with(exec, zevo::vm::kExecModCompareBranchUnstored).size(), 1u);
    expect_same_both_ways(chunk, "25\n", "remainder branch storing nothing");
}

TEST_F(VmTest, RemainderComparedWithAConstantBranchesInOneSlot) {
    // R3 = R0 % 3 (through a copy in R1), R5 = R3 == R4 (R4 = 1), branch:
    // 7 % 3 is 1, so the registers print as the code leaves them.
    JitChunk chunk;
    const int seven = chunk.add_const(Value::number(7));
    const int three = chunk.add_const(Value::number(3));
    const int one = chunk.add_const(Value::number(1));
    const int two = chunk.add_const(Value::number(2));
    chunk.code = {
        inst(JitOp::LOAD_CONST, 0, 0, 0, seven, 1), inst(JitOp::LOAD_NIL, 6, 0, 0, 0, 1),
        inst(JitOp::MOVE, 1, 0, 0, 0, 2),           inst(JitOp::LOAD_CONST, 2, 0, 0, three, 2),
        inst(JitOp::MOD, 3, 1, 2, 0, 2),            inst(JitOp::LOAD_CONST, 4, 0, 0, one, 2),
        inst(JitOp::CMP_EQ, 5, 3, 4, 0, 2),         inst(JitOp::JUMP_IF_FALSE, 5, 0, 0, 10, 2),
        inst(JitOp::PRINT, 3, 0, 0, 3, 3),          inst(JitOp::HALT, 0, 0, 0, 0, 3),
        inst(JitOp::PRINT, 0, 0, 0, 1, 4),          inst(JitOp::HALT, 0, 0, 0, 0, 4),
    };
    zevo::vm::ExecCode exec = copy_of(chunk);
    EXPECT_EQ(zevo::vm::exec_handler(exec.code[2]), zevo::vm::kExecModCompareBranch);
    expect_same_both_ways(chunk, "11true\n", "equal remainder");
    chunk.code[5] = inst(JitOp::LOAD_CONST, 4, 0, 0, two, 2);
    expect_same_both_ways(chunk, "7\n", "other remainder");
    chunk.code[6] = inst(JitOp::CMP_NEQ, 5, 3, 4, 0, 2);
    exec = copy_of(chunk);
    EXPECT_EQ(zevo::vm::exec_handler(exec.code[2]), zevo::vm::kExecModCompareBranch);
    expect_same_both_ways(chunk, "12true\n", "unequal remainder");
    // A jump landing on the comparison's load runs the slots from there,
    // with R3 still nil: nil == 1 is false.
    chunk.code[5] = inst(JitOp::LOAD_CONST, 4, 0, 0, one, 2);
    chunk.code[6] = inst(JitOp::CMP_EQ, 5, 3, 4, 0, 2);
    chunk.code[1] = inst(JitOp::JUMP_IF_TRUE, 0, 0, 0, 5, 1);
    exec = copy_of(chunk);
    EXPECT_EQ(zevo::vm::exec_handler(exec.code[2]), zevo::vm::kExecModCompareBranch);
    expect_same_both_ways(chunk, "7\n", "jump into the comparison");
    // The remainder compared with itself, through two registers that alias.
    chunk.code[1] = inst(JitOp::LOAD_NIL, 6, 0, 0, 0, 1);
    chunk.code[6] = inst(JitOp::CMP_EQ, 5, 3, 3, 0, 2);
    exec = copy_of(chunk);
    EXPECT_NE(zevo::vm::exec_handler(exec.code[2]), zevo::vm::kExecModCompareBranch);
    expect_same_both_ways(chunk, "11true\n", "remainder against itself");

    // In a function: marked while the six slots lie inside its range; a
    // range ending before the branch runs up to its end and gives nil.
    chunk.code = {
        inst(JitOp::MAKE_LAMBDA, 0, 0, 0, 0, 1),    inst(JitOp::CALL_FUNC, 1, 0, 2, 0, 1),
        inst(JitOp::PRINT, 1, 0, 0, 1, 1),          inst(JitOp::HALT, 0, 0, 0, 0, 1),
        inst(JitOp::LOAD_CONST, 0, 0, 0, seven, 2), inst(JitOp::MOVE, 1, 0, 0, 0, 3),
        inst(JitOp::LOAD_CONST, 2, 0, 0, three, 3), inst(JitOp::MOD, 3, 1, 2, 0, 3),
        inst(JitOp::LOAD_CONST, 4, 0, 0, one, 3),   inst(JitOp::CMP_EQ, 5, 3, 4, 0, 3),
        inst(JitOp::JUMP_IF_FALSE, 5, 0, 0, 12, 3), inst(JitOp::RETURN_VAL, 3, 0, 0, 0, 4),
        inst(JitOp::RETURN_VAL, 0, 0, 0, 0, 5),
    };
    JitFuncInfo fn;
    fn.name = "f";
    fn.nregs = 6;
    fn.code_start = 4;
    fn.code_end = 13;
    chunk.functions = {fn};
    exec = copy_of(chunk);
    EXPECT_EQ(zevo::vm::exec_handler(exec.code[5]), zevo::vm::kExecModCompareBranch);
    expect_same_both_ways(chunk, "1\n", "inside the function");
    chunk.functions[0].code_end = 10;
    exec = copy_of(chunk);
    EXPECT_NE(zevo::vm::exec_handler(exec.code[5]), zevo::vm::kExecModCompareBranch);
    expect_same_both_ways(chunk, "nil\n", "frame ends before the branch");
}

TEST_F(VmTest, WhileLoopJumpBackComparesAndBranches) {
    const char* source =
        "func run(n) do\n  acc is 0\n  i is 0\n  while i < n do\n    acc is acc + i\n    i is i + 1\n  end\n"
        "  while i > 2 do\n    i is i - 1\n  end\n  return acc + i\nend\nprint(run(5))";
    JitChunk chunk = compile_program(source);
    zevo::vm::ExecCode exec = copy_of(chunk);
    // Both loops end with a dead copy into the jump back: its run compares
    // and branches too (rr for i < n, rk for i > 2).
    const std::vector<std::size_t> rr = slots_with(exec, zevo::vm::kExecBackEdgeRRAfterDeadCopy);
    const std::vector<std::size_t> rk = slots_with(exec, zevo::vm::kExecBackEdgeRKAfterDeadCopy);
    ASSERT_EQ(rr.size(), 1u);
    ASSERT_EQ(rk.size(), 1u);
    EXPECT_EQ(zevo::vm::exec_handler(exec.code[rr[0] + 1]), zevo::vm::kExecBackEdgeRR);
    EXPECT_EQ(zevo::vm::exec_handler(exec.code[rk[0] + 1]), zevo::vm::kExecBackEdgeRK);
    EXPECT_EQ(zevo::vm::exec_back_edge_orders(exec.code[rr[0] + 1]), 1u);
    EXPECT_EQ(zevo::vm::exec_back_edge_orders(exec.code[rk[0] + 1]), 4u);
    expect_same_both_ways(chunk, "12\n", "while loops");
    // A copy whose frames native code may run keeps its jumps back as they are.
    exec = zevo::vm::ExecCode{};
    zevo::vm::build_exec_code(chunk, exec, true);
    EXPECT_EQ(zevo::vm::exec_back_edge_orders(exec.code[rr[0] + 1]), 1u);
    EXPECT_EQ(zevo::vm::exec_back_edge_orders(exec.code[rk[0] + 1]), 4u);
    JitVM native;
    native.jit_enabled = true;
    const RunOutcome with_native = run_chunk(native, chunk);
    EXPECT_EQ(with_native.out, "12\n");

    // The function ending just before the first jump back: the frame ends
    // after the first turn, and that jump is no back edge.
    chunk.functions[0].code_end = rr[0] + 1;
    exec = copy_of(chunk);
    EXPECT_TRUE(slots_with(exec, zevo::vm::kExecBackEdgeRR).empty());
    EXPECT_TRUE(slots_with(exec, zevo::vm::kExecBackEdgeRRAfterDeadCopy).empty());
    expect_same_both_ways(chunk, "nil\n", "frame ends before the jump back");
}

TEST(ExecRemainder, MatchesTheDivisionForEveryKindOfDividend) {
    const std::uint32_t divisors[] = {1, 2, 3, 7, 13, 1000, 1000003, 65536, 2147483647u};
    for (std::uint32_t d : divisors) {
        const std::uint64_t reciprocal = ~std::uint64_t{0} / d + 1;
        const std::uint32_t dividends[] = {0, 1, d - 1, d, d + 1, 2 * d - 1, 12345679u, 2147483646u, 2147483647u};
        for (std::uint32_t x : dividends)
            EXPECT_EQ(zevo::vm::exec_remainder(x, reciprocal, d), x % d) << x << " % " << d;
    }
}

TEST_F(VmTest, ConstantDivisorOnlyWhereItsLoadAlwaysRunsFirst) {
    // MOD R2 R0 R1 after LOAD_CONST R1 13, but the jump lands on the MOD
    // with R1 holding 5: 27 % 5, not 27 % 13.
    JitChunk chunk;
    const int dividend = chunk.add_const(Value::number(27));
    const int five = chunk.add_const(Value::number(5));
    const int thirteen = chunk.add_const(Value::number(13));
    chunk.code = {
        inst(JitOp::LOAD_CONST, 0, 0, 0, dividend, 1), inst(JitOp::LOAD_CONST, 1, 0, 0, five, 1),
        inst(JitOp::JUMP_IF_TRUE, 0, 0, 0, 4, 1),      inst(JitOp::LOAD_CONST, 1, 0, 0, thirteen, 1),
        inst(JitOp::MOD, 2, 0, 1, 0, 1),               inst(JitOp::PRINT, 2, 0, 0, 1, 1),
        inst(JitOp::HALT, 0, 0, 0, 0, 1),
    };
    zevo::vm::ExecCode exec = copy_of(chunk);
    EXPECT_EQ(zevo::vm::exec_divisor(exec.code[4]), 0u);
    expect_same_both_ways(chunk, "2\n", "divisor at a jump target");
    chunk.code[2] = inst(JitOp::LOAD_NIL, 3, 0, 0, 0, 1);
    exec = copy_of(chunk);
    EXPECT_EQ(zevo::vm::exec_divisor(exec.code[4]), 13u);
    expect_same_both_ways(chunk, "1\n", "divisor loaded just before");
    // Divisors the fast path cannot take stay unmarked.
    const struct {
        double divisor;
        const char* out;
    } unmarked[] = {{0.5, "0"}, {2147483648.0, "27"}, {0.0, ""}};
    for (const auto& c : unmarked) {
        chunk.constants[static_cast<std::size_t>(thirteen)] = Value::number(c.divisor);
        exec = copy_of(chunk);
        EXPECT_EQ(zevo::vm::exec_divisor(exec.code[4]), 0u) << c.divisor;
        if (c.divisor != 0.0) expect_same_both_ways(chunk, std::string(c.out) + "\n", "unmarked divisor");
    }
}

TEST_F(VmTest, ByteThatIsNoOpcodeStaysInvalidInTheCopy) {
    JitChunk chunk;
    chunk.code = {inst(JitOp::LOAD_NIL, 0, 0, 0, 0, 1), JitInst()};
    chunk.code[1].op = 97;  // a fused handler's index in the copy's numbering
    chunk.code[1].line = 1;
    chunk.top_regs = 4;
    const RunOutcome plain = run_fresh(chunk, false);
    ASSERT_TRUE(plain.threw);
    EXPECT_EQ(plain.message, "invalid opcode 97");
    expect_same_both_ways(chunk, "", "invalid opcode");
}

}  // namespace
