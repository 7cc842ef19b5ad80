// JitCallGuard: a builtin that swallows a script error raised inside
// call_callable gets the VM's frame depth and register top back.
#include "vm/vm_test_support.h"

#include <algorithm>

#include "vm/call_guard.h"
#include "vm/objects.h"

namespace {

using zevo_vm_test::compile_program;
using zevo_vm_test::run_chunk;
using zevo_vm_test::VmTest;

Value global_named(const JitVM& vm, const JitChunk& chunk, const std::string& name) {
    auto it = std::find(chunk.global_names.begin(), chunk.global_names.end(), name);
    EXPECT_NE(it, chunk.global_names.end()) << name;
    return vm.globals[static_cast<std::size_t>(it - chunk.global_names.begin())];
}

// Runs `source`, then leaves the VM as a builtin would see it mid-run: the
// chunk current and the top-level window reserved.
struct CallbackFixture {
    explicit CallbackFixture(const std::string& source) : chunk(compile_program(source)) {
        const auto r = run_chunk(vm, chunk);
        EXPECT_FALSE(r.threw) << r.message;
        vm.current_chunk = &chunk;
        vm.alloc_frame_regs(16, 0);
        vm.push_frame(0);
    }
    JitChunk chunk;
    JitVM vm;
};

TEST_F(VmTest, CallGuardRestoresDepthAfterACaughtScriptError) {
    CallbackFixture fx(
        "func deep(n) do\n  if n == 0 then\n    throw \"boom\"\n  end\n  return deep(n - 1)\nend\n"
        "func add1(a) do\n  return a + 1\nend\n");
    JitVM& vm = fx.vm;
    const std::uint64_t frames = vm.frame_count, top = vm.top;
    {
        JitCallGuard guard(vm);
        try {
            vm.call_callable(global_named(vm, fx.chunk, "deep"), {Value::number(3)}, 7);
            ADD_FAILURE() << "no error";
        } catch (const JitThrow& e) {
            EXPECT_EQ(e.message, "boom");
            // The failed frames are still counted until the guard ends.
            EXPECT_EQ(vm.frame_count, frames + 4);
            EXPECT_GT(vm.top, top);
        }
    }
    EXPECT_EQ(vm.frame_count, frames);
    EXPECT_EQ(vm.top, top);
    // The VM goes on working from the restored depth.
    const Value r = vm.call_callable(global_named(vm, fx.chunk, "add1"), {Value::number(41)}, 8);
    EXPECT_EQ(r.to_str(), "42");
    EXPECT_EQ(vm.frame_count, frames);
    EXPECT_EQ(vm.top, top);
}

TEST_F(VmTest, CallGuardClosesUpvaluesOfTheAbandonedFrames) {
    // The callback captures its local in a closure, stores the closure in a
    // global and then fails: the closure must keep the local's last value,
    // not whatever later reuses the abandoned stack slots.
    CallbackFixture fx(
        "box is [nil]\n"
        "func fail() do\n  x is 5\n  box[0] is || x\n  x is 6\n  throw \"stop\"\nend\n"
        "func scribble(a, b, c) do\n  d is a + b + c\n  return d\nend\n");
    JitVM& vm = fx.vm;
    {
        JitCallGuard guard(vm);
        try {
            vm.call_callable(global_named(vm, fx.chunk, "fail"), {}, 1);
        } catch (const JitThrow&) {
        }
    }
    EXPECT_TRUE(vm.open_upvalues.empty());
    vm.call_callable(global_named(vm, fx.chunk, "scribble"),
                     {Value::number(100), Value::number(200), Value::number(300)}, 2);
    const Value box = global_named(vm, fx.chunk, "box");
    ASSERT_TRUE(box.is_arr());
    const Value r = vm.call_callable(box.as_array()->elements[0], {}, 3);
    EXPECT_EQ(r.to_str(), "6");
}

TEST_F(VmTest, DismissedCallGuardLeavesTheVmAlone) {
    CallbackFixture fx("func f() do\n  return 1\nend\n");
    JitVM& vm = fx.vm;
    const std::uint64_t frames = vm.frame_count, top = vm.top;
    {
        JitCallGuard guard(vm);
        vm.push_frame(0);
        vm.alloc_frame_regs(4, 0);
        guard.dismiss();
    }
    EXPECT_EQ(vm.frame_count, frames + 1);
    EXPECT_EQ(vm.top, top + 4);
}

}  // namespace
