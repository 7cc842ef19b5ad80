// Names the code generator shares: machine registers, condition codes, the
// value patterns it tests and the displacements of the VM and heap-object
// fields that emitted code reads (their offsets are pinned in vm_layout.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytecode/chunk.h"
#include "vm/objects.h"
#include "vm/vm.h"
#include "vm/vm_layout.h"

namespace native_codegen {

// These are the x86-64 encoding numbers. From r8 upwards a number no longer fits the three-bit
// register field and needs a REX bit.
constexpr int kRax = 0, kRcx = 1, kRdx = 2, kRbx = 3, kR8 = 8, kR9 = 9, kR10 = 10, kR11 = 11, kR12 = 12, kR13 = 13;
// Each value is the low nibble of a Jcc opcode, so flipping bit 0 negates the condition: below is
// 2 and above-or-equal is 3.
constexpr std::uint8_t kCcBelow = 2, kCcAboveEqual = 3, kCcNotParity = 0x0B, kCcParity = 0x0A, kCcEqual = 4,
                       kCcNotEqual = 5, kCcBelowEqual = 6, kCcAbove = 7, kCcSign = 8, kCcLessEqual = 0x0E;
// Lies outside the 0 to 15 range of real condition codes, so it cannot clash with one.
constexpr std::uint8_t kUnconditional = 0xFF;
constexpr std::uint64_t kObjectTag = 0xfffc000000000000ull;
// The low 50 bits, exactly those that kObjectTag leaves clear.
constexpr std::uint64_t kAddressMask = 0x3ffffffffffffull;
constexpr std::uint64_t kSignBit = 0x8000000000000000ull;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr int kObjectKind = static_cast<int>(offsetof(GCObject, kind));
// Adding both offsets reaches the vector's member straight from the instance pointer, which holds
// only while the vector is embedded in the instance.
constexpr int kFieldValues = static_cast<int>(vm_layout::kInstanceFields + offsetof(SmallValueVec, data));
constexpr int kFieldCount = static_cast<int>(vm_layout::kInstanceFields + offsetof(SmallValueVec, size));
constexpr int kClassRecord = static_cast<int>(vm_layout::kInstanceClassInfo);
constexpr int kClosureFunction = static_cast<int>(vm_layout::kClosureFuncIndex);
constexpr int kGlobalsData = static_cast<int>(vm_layout::kGlobals);
constexpr int kDefinedData = static_cast<int>(vm_layout::kGlobalDefined);
constexpr int kStackData = static_cast<int>(vm_layout::kStack);
constexpr int kRegisterTop = static_cast<int>(vm_layout::kTop);
constexpr int kSafepointCount = static_cast<int>(offsetof(JitVM, native_safepoints));
constexpr int kFrameRecords = static_cast<int>(vm_layout::kFrames);
constexpr int kFrameCount = static_cast<int>(vm_layout::kFrameCount);
// This and the following kInst displacements count from a JitInst's address, not from the VM.
constexpr int kInstSlot = static_cast<int>(offsetof(JitInst, ic_slot));
constexpr int kInstClass = static_cast<int>(offsetof(JitInst, ic_class));
constexpr int kInstMethod = static_cast<int>(offsetof(JitInst, ic_method));
constexpr int kInstNative = static_cast<int>(offsetof(JitInst, ic_native));
constexpr int kInstNativeRegs = static_cast<int>(offsetof(JitInst, ic_native_regs));
#pragma GCC diagnostic pop

// Register 5 is at displacement 40; from register 16 (128) on, a signed 8-bit displacement is too
// small.
constexpr int reg_disp(std::uint64_t r) noexcept { return static_cast<int>(8 * r); }
// Going through 32 bits zero-extends: a line of -1 becomes 0xffffffff, not 64 set bits.
constexpr std::uint64_t line_of(const JitInst& in) noexcept { return static_cast<std::uint32_t>(in.line); }

}  // namespace native_codegen
