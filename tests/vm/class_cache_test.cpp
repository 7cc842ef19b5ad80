// Inline caches of field, method and constructing sites: each is tied to
// the class record it was learned on, so one site serving several classes,
// or a class redefined under cached sites, never reads another layout.
#include "vm/vm_test_support.h"

#include <algorithm>

#include "vm/objects.h"

namespace {

using zevo_vm_test::compile_program;
using zevo_vm_test::run_chunk;
using zevo_vm_test::VmTest;

// The only instruction with that opcode and member name inside the
// function `fn`, as the VM's loop last ran it (its copy holds the caches).
const JitInst& site(const JitVM& vm, JitChunk& chunk, const std::string& fn, JitOp op,
                    const std::string& name) {
    auto rec = std::find_if(chunk.functions.begin(), chunk.functions.end(),
                            [&](const JitFuncInfo& f) { return f.name == fn; });
    EXPECT_NE(rec, chunk.functions.end()) << fn;
    JitInst* found = nullptr;
    for (std::uint64_t i = rec->code_start; i < rec->code_end; ++i) {
        JitInst& in = chunk.code[i];
        if (in.opcode() == op && chunk.get_string(in.str) == name) {
            EXPECT_EQ(found, nullptr) << "two sites for " << name;
            found = &in;
        }
    }
    EXPECT_NE(found, nullptr) << name;
    const auto at = static_cast<std::size_t>(found - chunk.code.data());
    EXPECT_LT(at, vm.loop_code().size());
    return vm.loop_code()[at];
}

const char* const kTwoLayouts =
    "class XY do\n  x is 1\n  y is 2\n  func m() do\n    return \"xy\"\n  end\nend\n"
    "class YX do\n  y is 20\n  x is 10\n  func m() do\n    return \"yx\"\n  end\nend\n"
    "func get_x(o) do\n  return o.x\nend\n"
    "func set_x(o, v) do\n  o.x is v\nend\n"
    "func call_m(o) do\n  return o.m()\nend\n";

TEST_F(VmTest, OneFieldSiteReadsEachClassesOwnSlot) {
    JitChunk chunk = compile_program(std::string(kTwoLayouts) +
                                     "a is XY()\nb is YX()\n"
                                     "print(get_x(a), \" \", get_x(b), \" \", get_x(a), \" \", get_x(b))\n"
                                     "set_x(a, 5)\nset_x(b, 50)\nset_x(a, 6)\n"
                                     "print(a.x, \" \", a.y, \" \", b.x, \" \", b.y)\n"
                                     "print(call_m(a), call_m(b), call_m(a))\n"
                                     "last is get_x(b)\nset_x(b, 51)\n");
    JitVM vm;
    const auto r = run_chunk(vm, chunk);
    ASSERT_FALSE(r.threw) << r.message;
    EXPECT_EQ(r.out, "1 10 1 10\n6 2 50 20\nxyyxxy\n");
    // Each site's instruction holds the class it last learned, with that
    // class's own slot; the other class lives in the site's second way, so
    // the third call_m(a) hits there and relearns nothing.
    JitClassInfo* yx = &vm.classes.at("YX");
    const JitInst& get = site(vm, chunk, "get_x", JitOp::DOT_GET, "x");
    EXPECT_EQ(get.ic_class, yx);
    EXPECT_EQ(get.ic_slot, 1);
    const JitInst& set = site(vm, chunk, "set_x", JitOp::DOT_SET, "x");
    EXPECT_EQ(set.ic_class, yx);
    EXPECT_EQ(set.ic_slot, 1);
    const JitInst& call = site(vm, chunk, "call_m", JitOp::METHOD_CALL, "m");
    EXPECT_EQ(call.ic_class, yx);
    EXPECT_EQ(call.ic_method, &yx->methods.at("m"));
}

TEST_F(VmTest, RedefiningAClassForgetsTheSitesThatCachedIt) {
    // The second definition of R swaps the field order and the method;
    // sites warmed on the first must not read or call through stale slots.
    JitChunk chunk = compile_program(
        "class R do\n  a is 1\n  b is 2\n  func m() do\n    return \"first\"\n  end\nend\n"
        "func get_b(o) do\n  return o.b\nend\n"
        "func call_m(o) do\n  return o.m()\nend\n"
        "func make() do\n  return R()\nend\n"
        "r1 is make()\nprint(get_b(r1), \" \", call_m(r1), \" \", get_b(r1))\n"
        "class R do\n  b is 20\n  a is 10\n  func m() do\n    return \"second\"\n  end\nend\n"
        "r2 is make()\nprint(get_b(r2), \" \", call_m(r2), \" \", r2.a)\n");
    JitVM vm;
    const auto r = run_chunk(vm, chunk);
    ASSERT_FALSE(r.threw) << r.message;
    EXPECT_EQ(r.out, "2 first 2\n20 second 10\n");
}

TEST_F(VmTest, CachesOfAChunkAreRelearnedByAnotherVm) {
    // A chunk keeps its caches in its instructions; a second VM running it
    // must not trust class records of the first.
    JitChunk chunk = compile_program(std::string(kTwoLayouts) +
                                     "print(get_x(YX()), \" \", call_m(YX()), \" \", get_x(XY()))\n");
    for (int round = 0; round < 2; ++round) {
        JitVM vm;
        const auto r = run_chunk(vm, chunk);
        ASSERT_FALSE(r.threw) << r.message;
        EXPECT_EQ(r.out, "10 yx 1\n") << round;
    }
}

TEST_F(VmTest, InstancesGrowToFieldsAddedAfterThem) {
    // A warm site whose class later gained fields through another instance.
    JitChunk chunk = compile_program(
        "class G do\n  k is 1\nend\n"
        "func get(o) do\n  return o.late\nend\n"
        "old is G()\nfresh is G()\nfresh.late is 7\n"
        "print(get(fresh), \" \", get(old), \" \", get(fresh))\nold.late is 8\nprint(get(old))\n");
    JitVM vm;
    const auto r = run_chunk(vm, chunk);
    ASSERT_FALSE(r.threw) << r.message;
    EXPECT_EQ(r.out, "7 nil 7\n8\n");
}

TEST_F(VmTest, MethodsAreOfferedToTheNativeCompilerAfterTheirFourthCall) {
    // A method the compiler refuses (division stays interpreted) lands in
    // the failed set after its 5th call and the calls keep being interpreted.
    JitChunk chunk = compile_program(
        "class C do\n  func m(x) do\n    return x / 1 + 1\n  end\nend\n"
        "c is C()\nt is 0\nfor i in 1 to 9 do\n  t is t + c.m(i)\nend\nprint(t)\n");
    JitVM vm;
    vm.jit_enabled = true;
    const auto r = run_chunk(vm, chunk);
    ASSERT_FALSE(r.threw) << r.message;
    EXPECT_EQ(r.out, "54\n");
    const JitMethodInfo* m = &vm.classes.at("C").methods.at("m");
    EXPECT_EQ(vm.failed_methods.count(m), 1u);
    EXPECT_EQ(vm.method_call_counts.at(m), 5u);
    EXPECT_TRUE(vm.compiled_methods.empty());
}

}  // namespace
