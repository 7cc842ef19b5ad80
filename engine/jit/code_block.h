// One block of executable memory holding a compiled function, with unwind
// tables registered so that an exception thrown by a runtime function the
// code calls unwinds through the native frames.
//
// Block layout (offsets from the base):
//   0             the code
//   code size     zero bytes up to a multiple of 4
//   aligned size  the Win64 UNWIND_INFO of the prologue
// A block without unwind data is the code alone. The same prologue, as a
// DWARF description, goes into the shared table of unwind_registry.h, which
// is what the C++ runtime reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A prologue: the offsets just after each push and after the stack
// allocation. All zero / empty asks for no unwind data at all.
struct Win64UnwindSpec {
    struct Push {
        std::uint8_t offset = 0;  // code offset just after the push
        std::uint8_t reg = 0;     // general register number
    };
    std::uint8_t prologue_size = 0;
    std::uint8_t alloc_offset = 0;  // code offset just after the allocation
    std::uint32_t stack_alloc = 0;  // bytes
    std::vector<Push> pushes;

    bool wants_unwind() const noexcept { return prologue_size != 0 || stack_alloc != 0 || !pushes.empty(); }
};

class CodeBlock {
public:
    // One Win64 unwind code while it is built.
    struct UnwindAction {
        std::uint8_t offset = 0;
        std::uint8_t op = 0;  // 0 push non-volatile, 1 large allocation, 2 small allocation
        std::uint8_t info = 0;
        std::vector<std::uint16_t> slots;
    };

    CodeBlock() noexcept = default;
    CodeBlock(CodeBlock&& other) noexcept;
    CodeBlock& operator=(CodeBlock&& other) noexcept;
    CodeBlock(const CodeBlock&) = delete;
    CodeBlock& operator=(const CodeBlock&) = delete;
    ~CodeBlock() { release(); }

    // Maps, fills, seals and registers a block; throws std::runtime_error
    // and leaves nothing behind on any failure.
    static CodeBlock from_bytes(const std::vector<std::uint8_t>& code, const Win64UnwindSpec& spec);
    // The UNWIND_INFO of a spec, after checking it; throws std::runtime_error.
    static std::vector<std::uint8_t> encode_win64_unwind(const Win64UnwindSpec& spec, std::uint64_t code_size);
    // Unregisters and unmaps; the object is empty afterwards. Idempotent.
    void release() noexcept;

    const std::uint8_t* base() const noexcept { return base_; }
    std::size_t mapped_size() const noexcept { return mapped_size_; }
    std::size_t code_size() const noexcept { return code_size_; }
    bool registered() const noexcept { return registered_; }

private:
    std::uint8_t* base_ = nullptr;
    std::size_t mapped_size_ = 0;
    std::size_t code_size_ = 0;
    bool registered_ = false;
};
