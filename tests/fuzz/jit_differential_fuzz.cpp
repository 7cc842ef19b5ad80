// libFuzzer target: the input picks a small program of constructs native
// code compiles (calls past the compile thresholds, methods, plain and
// initialized constructors, operands mixing numbers, NaN, strings, nil and
// instances of two classes, rebinding of function names, errors caught by
// an interpreted try, deep recursion of functions and methods, and an
// interpreted top level whose loop enters compiled code, on a class and a
// subclass whose inherited methods call its override, and closures made in
// blocks and loops, called after the block's registers were reused). It runs once
// interpreted and once with native code in this process; the output, the
// error and its trace must be the same, else the target aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bytecode/compiler.h"
#include "frontend/parser.h"
#include "vm/gc.h"
#include "vm/jit_throw.h"
#include "vm/script_exit.h"
#include "vm/vm.h"

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}
    unsigned pick(unsigned k) {
        if (n_ == 0) return 0;
        --n_;
        return *p_++ % k;
    }
    bool empty() const { return n_ == 0; }

private:
    const std::uint8_t* p_;
    std::size_t n_;
};

std::string operand(Reader& r) {
    switch (r.pick(12)) {
    case 0: return std::to_string(static_cast<int>(r.pick(40)) - 8);
    case 1: return "2.5";
    case 2: return "nan";
    case 3: return "\"s" + std::to_string(r.pick(3)) + "\"";
    case 4: return "nil";
    case 5: return "true";
    case 6: return "a";
    case 7: return "b";
    case 8: return "P(" + std::to_string(r.pick(5)) + ", \"p\")";
    case 9: return "Q(" + std::to_string(r.pick(5)) + ")";
    case 10: return "-0";
    default: return "i";
    }
}

std::string binary(Reader& r, const std::string& left, const std::string& right) {
    static const char* const ops[] = {"+", "-", "*", "%", "<", "<=", ">", ">=", "==", "!=", "&", "|", "^", "<<", ">>"};
    return "(" + left + " " + ops[r.pick(sizeof(ops) / sizeof(ops[0]))] + " " + right + ")";
}

// Operands of the helper functions: their parameters a and b, or constants.
std::string expr(Reader& r, int depth) {
    if (depth <= 0 || r.pick(3) == 0) {
        std::string o = operand(r);
        return o == "i" ? "a" : o;
    }
    return binary(r, expr(r, depth - 1), expr(r, depth - 1));
}

std::string call(Reader& r) {
    const std::string x = operand(r), y = operand(r);
    switch (r.pick(10)) {
    case 0: return "guard(f" + std::to_string(r.pick(3)) + ", " + x + ", " + y + ")";
    case 1: return "f" + std::to_string(r.pick(3)) + "(" + x + ", " + y + ")";
    case 2: return "q.m(" + x + ")";
    case 3: return "q.m(" + x + ", " + y + ", 9)";
    case 4: return "P(" + x + ", " + y + ").x";
    case 5: return "Q(" + x + ").v";
    case 6: return "probe(" + std::to_string(r.pick(4) * 170) + ")";
    case 7: return "twice(adder, " + x + ")";
    case 8: return "q.through(" + x + ", " + y + ")";
    default: return "q.deep(" + std::to_string(r.pick(4) * 170) + ")";
    }
}

// The closure-capture mode: `cap` makes getters and a setter over a
// variable of one block construct (a loop variable, a body variable, a catch
// variable; `first` keeps the first iteration's getter), fills the registers
// the block freed, then calls the getters around the setter, so the output
// shows whether each closure kept its own variable. Without containers, the
// constructs that native code compiles run natively once `cap` is hot.
std::string capture_function(Reader& r) {
    const auto value = [&r] { return r.pick(2) == 0 ? expr(r, 1) : operand(r); };
    const std::string make = "    get is func(x) do\n      return v\n    end\n"
                             "    if first == nil then first is get\n"
                             "    set is func(x) do\n      v is x\n      return v\n    end\n";
    std::string s = "func cap(a, b) do\n  get is |x| \"none\"\n  set is |x| \"none\"\n  first is nil\n";
    switch (r.pick(7)) {
    case 0:
        s += "  if " + expr(r, 1) + " then\n    v is " + value() + "\n" + make + "  else\n    v is b\n" + make + "  end\n";
        break;
    case 1:
        s += "  for v in 1 to " + std::to_string(1 + r.pick(3)) + " do\n    if v == 2 then continue\n" + make +
             "    if v == " + std::to_string(r.pick(4)) + " then break\n  end\n";
        break;
    case 2: s += "  for k, v in [a, b, " + operand(r) + "] do\n" + make + "  end\n"; break;
    case 3:
        s += "  n is 0\n  while n < " + std::to_string(1 + r.pick(3)) + " do\n    n is n + 1\n    v is " + value() +
             "\n    if n == 2 then continue\n" + make + "  end\n";
        break;
    case 4: s += "  repeat " + std::to_string(r.pick(3)) + " do\n    v is " + value() + "\n" + make + "  end\n"; break;
    case 5: s += "  try\n    throw " + value() + "\n  catch v\n" + make + "  end\n"; break;
    default:
        s += "  match " + operand(r) + "\n    when " + operand(r) + " then\n      v is a\n" + make +
             "    when _ then\n      v is b\n" + make + "  end\n";
        break;
    }
    s += "  p0 is 11\n  p1 is 12\n  p2 is 13\n  if first == nil then first is get\n"
         "  return to_str(get(0)) + \"/\" + to_str(first(0)) + \"/\" + to_str(set(" + operand(r) +
         ")) + \"/\" + to_str(get(0)) + \"/\" + to_str(first(0)) + \"/\" + to_str(p0 + p1 + p2)\nend\n";
    return s;
}

std::string statement(Reader& r) {
    switch (r.pick(8)) {
    case 7: return "  print(cap(" + operand(r) + ", " + operand(r) + "))\n";
    case 0: return "  f" + std::to_string(r.pick(3)) + " is f" + std::to_string(r.pick(3)) + "\n";
    case 1: return "  q is Q(" + operand(r) + ")\n";
    case 6: return "  q is R(" + operand(r) + ")\n";
    case 2: return "  total is guard(f1, total, " + operand(r) + ")\n";
    default: return "  print(" + call(r) + ")\n";
    }
}

std::string program(Reader& r) {
    std::string s =
        "nan is sqrt(-1)\n"
        "struct P do\n  x\n  y\nend\n"
        "class Q do\n  v is 0\n  func init(v) do\n    self.v is v\n  end\n"
        "  func m(k) do\n    return self.v + k\n  end\n"
        "  func through(a, b) do\n    return f2(a, self.m(b))\n  end\n"
        "  func deep(n) do\n    if n <= 0 then\n      return self.v\n    end\n    return self.deep(n - 1)\n  end\nend\n"
        "class R extends Q do\n  w is 2\n  func m(k) do\n    return self.v - k + self.w\n  end\nend\n";
    s += "func f0(a, b) do\n  return " + expr(r, 2) + "\nend\n";
    s += "func f1(a, b) do\n  return f0(a, b) + " + expr(r, 1) + "\nend\n";
    s += "func f2(a, b) do\n  if " + expr(r, 1) + " then\n    return f1(b, a)\n  end\n  return " + expr(r, 1) +
         "\nend\n";
    s += "func down(n) do\n  if n <= 0 then\n    return 0\n  end\n  return down(n - 1)\nend\n"
         "func guard(f, a, b) do\n  try\n    return f(a, b)\n  catch e\n    return \"caught \" + e\n  end\nend\n"
         "func probe(n) do\n  try\n    return down(n)\n  catch e\n    return e\n  end\nend\n"
         "func twice(f, x) do\n  return f(f(x))\nend\n"
         "adder is func(x) do\n  return x + 1\nend\n" +
         capture_function(r) +
         "q is Q(1)\ntotal is 0\ni is 0\n";
    // A try keeps the top level interpreted: its loop then enters the
    // compiled functions and methods from the interpreter.
    const bool interpreted_top = r.pick(2) == 0;
    s += "while i < " + std::to_string(4 + r.pick(6)) + " do\n";
    if (interpreted_top) s += "  try\n";
    for (unsigned k = 0, n = 1 + r.pick(8); k < n && !r.empty(); ++k) s += statement(r);
    if (interpreted_top) s += "  catch e\n    print(\"top \" + e)\n  end\n";
    s += "  i is i + 1\nend\n";
    for (unsigned k = 0, n = r.pick(4); k < n && !r.empty(); ++k) s += statement(r).substr(2);
    s += "print(total)\n";
    return s;
}

struct Outcome {
    std::string out;
    std::string error;
};

Outcome run(const JitChunk& compiled, bool native) {
    JitChunk chunk = compiled;
    Outcome o;
    std::ostringstream out, err;
    std::streambuf* saved_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* saved_err = std::cerr.rdbuf(err.rdbuf());
    {
        JitVM vm;
        vm.jit_enabled = native;
        try {
            vm.run(chunk);
        } catch (const JitThrow& e) {
            o.error = e.message + " @" + std::to_string(e.line);
            for (const StackFrameInfo& f : e.frames) o.error += " < " + f.function + ":" + std::to_string(f.line);
        } catch (const ScriptExit&) {
            o.error = "exit";
        }
        if (vm.host_exception) o.error += " host";
    }
    std::cout.rdbuf(saved_out);
    std::cerr.rdbuf(saved_err);
    o.out = out.str();
    o.error += err.str();
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zevo_exit_unwinds() = true;
    Reader reader(data, size);
    const std::string source = program(reader);
    JitChunk chunk;
    try {
        Parser parser;
        std::unique_ptr<ZevoBlock> root = parser.parse_source(source);
        JitCompiler compiler;
        chunk = compiler.compile(root.get(), "fuzz.zevo");
    } catch (const std::runtime_error&) {
        GC::shutdown();
        return 0;
    }
    const Outcome interpreted = run(chunk, false);
    const Outcome native = run(chunk, true);
    GC::shutdown();
    if (interpreted.out != native.out || interpreted.error != native.error) {
        std::fprintf(stderr, "program:\n%s\n-- interpreted:\n%s%s\n-- native:\n%s%s\n", source.c_str(),
                     interpreted.out.c_str(), interpreted.error.c_str(), native.out.c_str(), native.error.c_str());
        std::abort();
    }
    return 0;
}
