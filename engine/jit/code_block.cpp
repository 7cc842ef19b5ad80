/*
 * Turns a vector of machine code into an executable mapping and owns it until release. from_bytes
 * works out the layout, maps pages, copies, seals and registers, and only then fills in a
 * CodeBlock, so a failure after mapping has to unmap by hand. Moves hand over the base, sizes and
 * registration flag together, leaving one owner to undo them.
 */
#include "jit/code_block.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "jit/unwind_registry.h"
#include "platform/exec_memory.h"

namespace {

// Integer division, so to must be non-zero: align_up(13, 4) is 16 / 4 * 4 = 16.
constexpr std::uint64_t align_up(std::uint64_t n, std::uint64_t to) noexcept { return (n + to - 1) / to * to; }

}  // namespace

CodeBlock::CodeBlock(CodeBlock&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      mapped_size_(std::exchange(other.mapped_size_, 0)),
      code_size_(std::exchange(other.code_size_, 0)),
      registered_(std::exchange(other.registered_, false)) {}

CodeBlock& CodeBlock::operator=(CodeBlock&& other) noexcept {
    if (this != &other) {
        // Overwriting base_ without this would leak the old mapping and its unwind entry.
        release();
        base_ = std::exchange(other.base_, nullptr);
        mapped_size_ = std::exchange(other.mapped_size_, 0);
        code_size_ = std::exchange(other.code_size_, 0);
        registered_ = std::exchange(other.registered_, false);
    }
    return *this;
}

CodeBlock CodeBlock::from_bytes(const std::vector<std::uint8_t>& code, const Win64UnwindSpec& spec) {
    if (code.empty()) throw std::runtime_error("ExecCode: empty code");
    const std::uint64_t size = code.size();

    std::vector<std::uint8_t> win64;
    std::uint64_t win64_at = size;
    const bool unwind = spec.wants_unwind();
    if (unwind) {
        win64 = encode_win64_unwind(spec, size);
        // size + 3 is the most align_up(size, 4) can return, so win64_at fits in 32 bits.
        if (size + 3 > 0xffffffffull) throw std::runtime_error("ExecCode: unwind RVA exceeds Win64 range");
        win64_at = align_up(size, 4);
    }
    const std::uint64_t mapped = win64_at + win64.size();

    auto* base = static_cast<std::uint8_t*>(zevo_exec_map(mapped));
    if (!base) throw std::runtime_error("mmap failed");
    // Fresh anonymous pages are zero, so the alignment gap already is.
    std::memcpy(base, code.data(), size);
    if (unwind) std::memcpy(base + win64_at, win64.data(), win64.size());
    if (!zevo_exec_seal(base, mapped)) {
        zevo_exec_unmap(base, mapped);
        throw std::runtime_error("mprotect failed");
    }
    if (unwind) {
        try {
            unwind_registry_add(base, size, spec);
        } catch (...) {
            zevo_exec_unmap(base, mapped);
            throw;
        }
    }

    CodeBlock block;
    block.base_ = base;
    block.mapped_size_ = mapped;
    block.code_size_ = size;
    block.registered_ = unwind;
    return block;
}

void CodeBlock::release() noexcept {
    if (!base_) return;
    // The entry goes before the pages, so the registry does not describe an unmapped range that a
    // later block could reuse.
    if (registered_) unwind_registry_remove(base_);
    zevo_exec_unmap(base_, mapped_size_);
    base_ = nullptr;
    mapped_size_ = 0;
    code_size_ = 0;
    registered_ = false;
}
