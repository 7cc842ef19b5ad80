// The layout header's static_asserts are the test; this pins the fields
// whose offsets depend on the containers in front of them, as the native
// compiler will read them.
#include <gtest/gtest.h>

#include <cstring>

#include "vm/vm_layout.h"

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
TEST(VmLayout, FrameArrayAndViewsPointAtTheVmItself) {
    auto vm = std::make_unique<JitVM>();
    EXPECT_EQ(vm->frames_view, vm->frames);
    EXPECT_EQ(vm->frame_count_view, &vm->frame_count);
    EXPECT_EQ(vm->gc_threshold, 1024u);
    EXPECT_EQ(vm->tensor_bytes_baseline, 0u);
    Value* stack = nullptr;
    std::memcpy(&stack, reinterpret_cast<const char*>(vm.get()) + vm_layout::kStack, sizeof stack);
    EXPECT_EQ(stack, vm->stack);
    // Records are filled when pushed, not at construction: pushes hand out
    // the VM's own records in order, and the one past the last overflows.
    for (std::uint64_t i = 0; i < JitVM::kMaxFrames; ++i) EXPECT_EQ(&vm->push_frame(1), &vm->frames[i]);
    EXPECT_EQ(vm->frame_count, JitVM::kMaxFrames);
    EXPECT_THROW(vm->push_frame(1), JitThrow);
    EXPECT_EQ(vm->frame_count, JitVM::kMaxFrames);
    vm->frame_count = 0;
    // The stack is mapped, not filled: untouched slots read as number zero.
    for (std::uint64_t i = 0; i < JitVM::kStackSlots; i += 4097) EXPECT_EQ(vm->stack[i].bits, Value::number(0.0).bits);
}
#pragma GCC diagnostic pop

}  // namespace
