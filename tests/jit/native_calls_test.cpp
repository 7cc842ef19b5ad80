// Calls in native code: which construction entry a compiled call site uses
// once the interpreter has learned its class, and what a run of calls
// leaves compiled.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "jit/native_compiler.h"
#include "jit/native_runtime.h"
#include "vm/vm_test_support.h"

namespace {

using zevo_vm_test::compile_program;
using zevo_vm_test::run_chunk;
using NativeCalls = zevo_vm_test::VmTest;

// Whether the code calls `entry` (its address is an immediate of the call).
bool calls(const NativeFunc& fn, const void* entry) {
    const auto address = reinterpret_cast<std::uint64_t>(entry);
    const std::uint8_t* code = fn.code.base();
    for (std::size_t i = 0; i + 8 <= fn.code.code_size(); ++i) {
        std::uint64_t word = 0;
        std::memcpy(&word, code + i, 8);
        if (word == address) return true;
    }
    return false;
}

TEST_F(NativeCalls, ACompiledSiteBuildsAPlainRecordThroughTheConstructionEntries) {
    // The top level's numeric for loop stays interpreted, so `make` runs
    // interpreted five times (its site learns the class) and is compiled
    // at the sixth call.
    const char* const kMake =
        "func make(i) do\n  return P(i, i + 1)\nend\n"
        "q is P(0, 0)\nq.touch()\nfor i in 1 to 8 do\n  p is make(i)\nend\nprint(p.x, \" \", p.y)\n";
    struct Case {
        const char* name;
        std::string klass;
        const void* expected;  // null: neither entry
    };
    // A struct's generated constructor is the plain one; a field that only
    // touch() assigns joins the record when touch first runs.
    const std::string fields = "  x\n  y\n  func touch() do\n";
    const Case cases[] = {
        {"two fields", "struct P do\n" + fields + "  end\nend\n",
         reinterpret_cast<const void*>(&zevo_jit_construct_exact2)},
        {"a third field another method assigns", "struct P do\n" + fields + "    self.z is 1\n  end\nend\n",
         reinterpret_cast<const void*>(&zevo_jit_construct_plain2)},
        {"a field initializer", "struct P do\n" + fields + "  end\n  z is [1]\nend\n", nullptr},
    };
    const void* const entries[] = {reinterpret_cast<const void*>(&zevo_jit_construct_exact2),
                                   reinterpret_cast<const void*>(&zevo_jit_construct_plain2)};
    for (const Case& c : cases) {
        JitChunk chunk = compile_program(c.klass + kMake);
        JitVM vm;
        vm.jit_enabled = true;
        const auto r = run_chunk(vm, chunk);
        ASSERT_FALSE(r.threw) << c.name << ": " << r.message;
        EXPECT_EQ(r.out, "8 9\n") << c.name;
        ASSERT_EQ(vm.compiled_functions.size(), 1u) << c.name;
        const NativeFunc& make = *vm.compiled_functions.begin()->second;
        for (const void* entry : entries) EXPECT_EQ(calls(make, entry), entry == c.expected) << c.name;
        EXPECT_TRUE(calls(make, reinterpret_cast<const void*>(&zevo_jit_call))) << c.name << ": the fallback";
    }
}

TEST_F(NativeCalls, ACompiledSiteOverSeveralClassesTestsEachClassItMet) {
    // run's method call and field sites meet four classes while run is
    // interpreted (five calls of a ring of four objects); compiled at the
    // sixth, it tests the receiver against every one of them (their records
    // are immediates of its code) instead of looking the others up by name.
    const char* const kRing =
        "class A do\n  v is 1\n  next is nil\n  func get(x) do\n    return self.v + x\n  end\nend\n"
        "class B do\n  w is 0\n  v is 2\n  next is nil\n  func get(x) do\n    return self.v * x\n  end\nend\n"
        "class C do\n  u is 0\n  w is 0\n  v is 3\n  next is nil\n  func get(x) do\n    return x - self.v\n"
        "  end\nend\n"
        "class D extends C do\n  t is 0\nend\n"
        "func run(o, n) do\n  t is 0\n  i is 0\n  while i < n do\n    t is t + o.get(i) + o.v\n"
        "    o is o.next\n    i is i + 1\n  end\n  return t\nend\n"
        "a is A()\nb is B()\nc is C()\nd is D()\na.next is b\nb.next is c\nc.next is d\nd.next is a\n"
        "t is 0\nfor r in 1 to 8 do\n  t is t + run(a, 8)\nend\nprint(t)\n";
    JitChunk chunk = compile_program(kRing);
    JitVM vm;
    vm.jit_enabled = true;
    const auto r = run_chunk(vm, chunk);
    ASSERT_FALSE(r.threw) << r.message;
    EXPECT_EQ(r.out, "336\n");
    ASSERT_EQ(vm.compiled_functions.size(), 1u);
    const NativeFunc& run = *vm.compiled_functions.begin()->second;
    for (const char* name : {"A", "B", "C", "D"}) {
        auto cls = vm.classes.find(name);
        ASSERT_NE(cls, vm.classes.end()) << name;
        EXPECT_TRUE(calls(run, &cls->second)) << "class " << name;
    }
}

}  // namespace
