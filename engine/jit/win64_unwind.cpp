// Win64 UNWIND_INFO (version 1) of a prologue spec. Pure: no memory is
// mapped here, and every rejection is a std::runtime_error.
#include <algorithm>
#include <stdexcept>

#include "jit/code_block.h"

namespace {

// rbx, rbp, rsi, rdi, r12-r15: the registers a Win64 callee must preserve.
constexpr std::uint32_t kNonVolatileMask = 0xF0E8;

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

}  // namespace

// Validates the whole spec, then turns each push and the allocation into an action, sorts the
// actions and writes the header and codes from them.
std::vector<std::uint8_t> CodeBlock::encode_win64_unwind(const Win64UnwindSpec& spec, std::uint64_t code_size) {
    if (code_size > 0xffffffffull) fail("ExecCode: function exceeds Win64 unwind RVA range");
    if (spec.prologue_size == 0 || spec.prologue_size > code_size) fail("ExecCode: invalid Win64 prologue size");

    std::uint32_t pushed = 0;
    std::vector<bool> offset_used(256, false);
    for (const Win64UnwindSpec::Push& p : spec.pushes) {
        // The register bound is tested before the shift that uses it. For rbx, number 3, the mask
        // shifted right by 3 is 0x1E1D, whose low bit is set, so it passes; rax, number 0, fails.
        if (p.offset == 0 || p.offset > spec.prologue_size || p.reg > 15 || (kNonVolatileMask >> p.reg & 1) == 0)
            fail("ExecCode: invalid Win64 nonvolatile push");
        if (pushed >> p.reg & 1) fail("ExecCode: duplicate Win64 nonvolatile push");
        if (offset_used[p.offset]) fail("ExecCode: duplicate Win64 unwind code offset");
        pushed |= 1u << p.reg;
        offset_used[p.offset] = true;
    }

    if (spec.stack_alloc == 0) {
        if (spec.alloc_offset != 0) fail("ExecCode: allocation offset without stack allocation");
        // An empty description is refused, so at least one action exists below.
        if (spec.pushes.empty()) fail("ExecCode: invalid Win64 unwind code count");
    } else {
        if (spec.alloc_offset == 0 || spec.alloc_offset > spec.prologue_size || spec.stack_alloc % 8 != 0)
            fail("ExecCode: invalid Win64 stack allocation");
        if (offset_used[spec.alloc_offset]) fail("ExecCode: duplicate Win64 unwind code offset");
    }

    // Sorted by descending offset below, because the unwinder undoes the last prologue step first.
    std::vector<UnwindAction> actions;
    actions.reserve(spec.pushes.size() + 1);
    for (const Win64UnwindSpec::Push& p : spec.pushes) actions.push_back({p.offset, 0, p.reg, {}});
    if (spec.stack_alloc != 0) {
        const std::uint32_t a = spec.stack_alloc;
        // Three encodings by size. Up to 128 bytes the size fits the 4-bit info: 40 gives 4, 128
        // gives 15. Up to 0x7ffff one extra slot holds size / 8, so 4096 gives 512 and the largest
        // multiple of 8 gives 0xffff. Beyond that the unscaled size takes two slots, low half
        // first.
        if (a <= 128)
            actions.push_back({spec.alloc_offset, 2, static_cast<std::uint8_t>(a / 8 - 1), {}});
        else if (a <= 0x7ffff)
            actions.push_back({spec.alloc_offset, 1, 0, {static_cast<std::uint16_t>(a / 8)}});
        else
            actions.push_back(
                {spec.alloc_offset, 1, 1, {static_cast<std::uint16_t>(a & 0xffff), static_cast<std::uint16_t>(a >> 16)}});
    }
    // Offsets are unique, so the order is total.
    std::sort(actions.begin(), actions.end(),
              [](const UnwindAction& x, const UnwindAction& y) { return x.offset > y.offset; });
    // Counts 16-bit slots, not actions, since extra size slots count too; the header has one byte
    // for the total.
    std::size_t slots = 0;
    for (const UnwindAction& u : actions) slots += 1 + u.slots.size();
    if (slots > 255) fail("ExecCode: invalid Win64 unwind code count");

    std::vector<std::uint8_t> out = {0x01, spec.prologue_size, static_cast<std::uint8_t>(slots), 0x00};
    for (const UnwindAction& u : actions) {
        out.push_back(u.offset);
        // Operation in the low four bits, info in the high four: pushing rbx gives 0x30,
        // allocating 40 bytes gives 0x42.
        out.push_back(static_cast<std::uint8_t>(u.info << 4 | u.op));
        for (std::uint16_t s : u.slots) {
            out.push_back(static_cast<std::uint8_t>(s & 0xff));
            out.push_back(static_cast<std::uint8_t>(s >> 8));
        }
    }
    // The code array is padded to an even number of slots, but the header's count leaves the
    // padding out.
    if (slots % 2 != 0) out.insert(out.end(), {0x00, 0x00});
    return out;
}
