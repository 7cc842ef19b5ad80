// Byte offsets of the VM state that native code reads and writes directly.
// Generated code addresses these fields by offset, so every one is pinned
// here: a change to the VM, frame, closure or instance layout must show up
// as a failing static_assert, never as silently wrong machine code.
#pragma once

#include <cstddef>
#include <type_traits>

#include "vm/objects.h"
#include "vm/vm.h"

namespace vm_layout {

// JitVM. `stack` is a raw pointer to kStackSlots values; `globals` and
// `global_defined` are read through their data pointers at entry.
inline constexpr std::size_t kStack = 0;
inline constexpr std::size_t kTop = 8;
inline constexpr std::size_t kGlobals = 16;
inline constexpr std::size_t kGlobalDefined = 40;
inline constexpr std::size_t kOpenUpvalues = 64;

// CallFrame.
inline constexpr std::size_t kFrameBase = 0;
inline constexpr std::size_t kFrameNregs = 8;
inline constexpr std::size_t kFrameClosure = 16;
inline constexpr std::size_t kFrameMethod = 24;
inline constexpr std::size_t kFrameIp = 32;
inline constexpr std::size_t kFrameEnd = 40;
inline constexpr std::size_t kFrameChunk = 48;
inline constexpr std::size_t kFrameHasHandler = 56;
inline constexpr std::size_t kFrameHandlerIp = 64;
inline constexpr std::size_t kFrameCatchReg = 72;
inline constexpr std::size_t kFrameRetReg = 74;
inline constexpr std::size_t kFrameSize = 80;

}  // namespace vm_layout

// offsetof on a class with non-trivial members is conditionally supported;
// GCC supports it for these standard-layout-in-practice types.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(JitVM, stack) == vm_layout::kStack);
static_assert(offsetof(JitVM, top) == vm_layout::kTop);
static_assert(offsetof(JitVM, globals) == vm_layout::kGlobals);
static_assert(offsetof(JitVM, global_defined) == vm_layout::kGlobalDefined);
static_assert(offsetof(JitVM, open_upvalues) == vm_layout::kOpenUpvalues);

static_assert(std::is_standard_layout_v<CallFrame>);
static_assert(offsetof(CallFrame, base) == vm_layout::kFrameBase);
static_assert(offsetof(CallFrame, nregs) == vm_layout::kFrameNregs);
static_assert(offsetof(CallFrame, closure) == vm_layout::kFrameClosure);
static_assert(offsetof(CallFrame, method) == vm_layout::kFrameMethod);
static_assert(offsetof(CallFrame, ip) == vm_layout::kFrameIp);
static_assert(offsetof(CallFrame, end) == vm_layout::kFrameEnd);
static_assert(offsetof(CallFrame, chunk) == vm_layout::kFrameChunk);
static_assert(offsetof(CallFrame, has_handler) == vm_layout::kFrameHasHandler);
static_assert(offsetof(CallFrame, handler_ip) == vm_layout::kFrameHandlerIp);
static_assert(offsetof(CallFrame, catch_reg) == vm_layout::kFrameCatchReg);
static_assert(offsetof(CallFrame, ret_reg) == vm_layout::kFrameRetReg);
static_assert(sizeof(CallFrame) == vm_layout::kFrameSize);

// Fields behind the standard containers: their offsets follow the library's
// container sizes, so they are taken from the compiler, and their relative
// order and the frame array's extent are pinned.
namespace vm_layout {
inline constexpr std::size_t kFunctionCallCounts = offsetof(JitVM, function_call_counts);
inline constexpr std::size_t kCompiledFunctions = offsetof(JitVM, compiled_functions);
inline constexpr std::size_t kCurrentChunk = offsetof(JitVM, current_chunk);
inline constexpr std::size_t kFrames = offsetof(JitVM, frames);
inline constexpr std::size_t kFrameCount = offsetof(JitVM, frame_count);
inline constexpr std::size_t kGcThreshold = offsetof(JitVM, gc_threshold);

inline constexpr std::size_t kClosureFuncIndex = offsetof(GCClosure, func_index);
inline constexpr std::size_t kClosureUpvalues = offsetof(GCClosure, upvalues);
inline constexpr std::size_t kUpvalueLocation = offsetof(GCUpvalue, location);
inline constexpr std::size_t kUpvalueClosed = offsetof(GCUpvalue, closed);
inline constexpr std::size_t kInstanceFields = offsetof(GCInstance, fields);
inline constexpr std::size_t kInstanceClassInfo = offsetof(GCInstance, class_info);
}  // namespace vm_layout

static_assert(vm_layout::kCompiledFunctions < vm_layout::kFunctionCallCounts);
static_assert(vm_layout::kCurrentChunk < vm_layout::kFrames);
static_assert(vm_layout::kFrames % 8 == 0);
static_assert(vm_layout::kFrameCount == vm_layout::kFrames + JitVM::kMaxFrames * vm_layout::kFrameSize);
static_assert(vm_layout::kGcThreshold == vm_layout::kFrameCount + 24);
static_assert(vm_layout::kUpvalueClosed == vm_layout::kUpvalueLocation + 8);
static_assert(offsetof(SmallValueVec, data) == 0 && offsetof(SmallValueVec, size) == 8 &&
              offsetof(SmallValueVec, capacity) == 16);
#pragma GCC diagnostic pop
