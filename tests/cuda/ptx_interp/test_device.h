/*
 * Parses a module, keeps its buffers in host vectors and serves as the memory that the interpreter
 * reads and writes. A test constructs it from module text, places data with put or space, passes
 * the returned addresses to launch and reads results back with get. Kernel accesses and get both
 * go through find, so they obey the same bounds. Buffers live as long as the device, and contents
 * written by one launch are there for the next.
 */
#pragma once
// A host-memory "device" for interpreter tests: buffers behind addresses
// no host pointer has, and launches by kernel name with typed arguments.

#include <algorithm>
#include <cstring>
#include <memory>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "ptx_interp.h"

namespace ZevoPtxTest {

class TestDevice : public ZevoPtx::GlobalMemory {
public:
    using Arg = std::variant<uint64_t, uint32_t, float>;

    // Text that does not parse throws, so a constructed device always has a module.
    explicit TestDevice(const std::string& text) {
        std::string error;
        module_ = ZevoPtx::Module::parse(text, error);
        if (!module_) throw std::runtime_error("module: " + error);
    }

    unsigned char* find(uint64_t address, size_t bytes) override {
        // upper_bound gives the first buffer that starts after the address, so the one before it
        // is the only candidate. If there is none before it, the address is below every buffer.
        auto it = buffers_.upper_bound(address);
        if (it == buffers_.begin()) return nullptr;
        --it;
        const uint64_t start = address - it->first;
        // The first test keeps the unsigned subtraction from wrapping, and subtracting instead of
        // adding start + bytes avoids overflow. In a 4-byte buffer, offset 2 leaves 2 bytes, so a
        // 4-byte access gets null.
        if (start > it->second.size() || it->second.size() - start < bytes) return nullptr;
        return it->second.data() + start;
    }

    template <typename T>
    uint64_t put(const std::vector<T>& values) {
        const size_t bytes = values.size() * sizeof(T);
        // An empty vector still gets 4 bytes of 0xA5, so its address is distinct and resolvable.
        std::vector<unsigned char> data(bytes ? bytes : 4, 0xA5);
        if (bytes) std::memcpy(data.data(), values.data(), bytes);
        const uint64_t base = next_;
        // Rounds the size up to 256 and adds a 4096-byte gap: a 4-byte buffer advances the address
        // by 4352. Bases stay 256-aligned, and a small overrun lands in the gap, where find
        // returns null, rather than in the next buffer.
        next_ += (data.size() + 255) / 256 * 256 + 4096;
        buffers_[base] = std::move(data);
        return base;
    }

    // An output buffer of n elements, pre-filled with a pattern no kernel writes.
    template <typename T>
    uint64_t space(size_t n) {
        return put(std::vector<T>(n, pattern<T>()));
    }

    template <typename T>
    std::vector<T> get(uint64_t address, size_t n) {
        std::vector<T> out(n);
        const unsigned char* p = find(address, n * sizeof(T));
        if (!p) throw std::runtime_error("no such buffer");
        if (n) std::memcpy(out.data(), p, n * sizeof(T));
        return out;
    }

    ZevoPtx::RunResult launch(const std::string& name, ZevoPtx::Dim3 grid, ZevoPtx::Dim3 block,
                              std::vector<Arg> args, uint64_t budget = ZevoPtx::kDefaultInstructionBudget) {
        const ZevoPtx::Kernel* kernel = module_->find(name);
        if (!kernel) throw std::runtime_error("no kernel " + name);
        std::vector<void*> pointers;
        // Each pointer leads to the value held inside the variant, in args, which outlives the run
        // call. The alternative chosen must match the width and type of the kernel parameter, as
        // nothing here checks it.
        for (Arg& a : args) pointers.push_back(std::visit([](auto& v) -> void* { return &v; }, a));
        return ZevoPtx::run(*kernel, grid, block, pointers.data(), *this, budget);
    }

    // The launch shapes the kernels are written for.
    static ZevoPtx::Dim3 items_grid(uint32_t items) { return {blocks(items, 256), 1, 1}; }
    static ZevoPtx::Dim3 items_block() { return {256, 1, 1}; }
    // Columns go along x and rows along y: m = 20, n = 40 gives a grid of 3 by 2.
    static ZevoPtx::Dim3 tile_grid(uint32_t m, uint32_t n) { return {blocks(n, 16), blocks(m, 16), 1}; }
    static ZevoPtx::Dim3 tile_block() { return {16, 16, 1}; }
    static ZevoPtx::Dim3 warp_grid(uint32_t warps) { return {blocks(warps, 4), 1, 1}; }
    static ZevoPtx::Dim3 warp_block() { return {128, 1, 1}; }

    ZevoPtx::RunResult launch_items(const std::string& name, uint32_t items, std::vector<Arg> args) {
        return launch(name, items_grid(items), items_block(), std::move(args));
    }
    ZevoPtx::RunResult launch_warps(const std::string& name, uint32_t warps, std::vector<Arg> args) {
        return launch(name, warp_grid(warps), warp_block(), std::move(args));
    }

private:
    // At least one block: an empty launch is refused.
    static unsigned blocks(uint32_t items, unsigned per_block) {
        // Rounds up in 64 bits so that items near 2^32 do not wrap: 257 items in blocks of 256
        // make 2 blocks, and 0 items are raised to 1.
        return std::max(1u, static_cast<unsigned>((static_cast<uint64_t>(items) + per_block - 1) / per_block));
    }

    template <typename T>
    static T pattern() {
        T value;
        std::memset(&value, 0xA5, sizeof value);
        return value;
    }

    std::unique_ptr<ZevoPtx::Module> module_;
    // Ordered by base address, which the lookup in find depends on.
    std::map<uint64_t, std::vector<unsigned char>> buffers_;
    uint64_t next_ = 0xbeef000000000000ull;
};

}  // namespace ZevoPtxTest
