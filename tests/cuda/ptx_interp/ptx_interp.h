#pragma once
// An interpreter for the subset of PTX the engine's kernel module is written
// in, so the hand-written kernels run (slowly, exactly) on machines without
// a GPU. It parses a module text, and runs one launch at a time over a grid
// of blocks against a caller's global memory. Lanes of a warp run one after
// another between shuffles and meet at every shfl.sync; a lane that exits
// while others of its warp wait there is an error, not a hang.
//
// Float arithmetic is the host's IEEE round-to-nearest (fma as one rounding);
// ex2.approx and lg2.approx are exp2f and log2f.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPtx {

// Global memory as the kernel sees it: the bytes at [address, address +
// bytes) or null when the range is not inside one allocation.
class GlobalMemory {
public:
    virtual ~GlobalMemory() = default;
    virtual unsigned char* find(uint64_t address, size_t bytes) = 0;
};

struct Dim3 {
    unsigned x = 1, y = 1, z = 1;
};

struct Kernel;

class Module {
public:
    // Parses the text; on failure returns null and sets error to
    // "line N: ...".
    static std::unique_ptr<Module> parse(std::string_view text, std::string& error);
    ~Module();

    const Kernel* find(std::string_view name) const;
    size_t kernel_count() const;
    const Kernel& kernel_at(size_t i) const;  // in module order
    static const std::string& name_of(const Kernel& kernel);
    // Byte sizes of the kernel's parameters, in declaration order.
    static std::vector<unsigned> parameter_sizes(const Kernel& kernel);

private:
    Module() = default;
    std::vector<std::unique_ptr<Kernel>> kernels_;
};

enum class Outcome { ok, fault, error };

struct RunResult {
    Outcome outcome = Outcome::ok;
    std::string message;  // what faulted or went wrong, with the kernel's line
};

// Runs one launch. parameters holds one pointer per kernel parameter (as
// cuLaunchKernel takes them). A global access outside memory is a fault;
// anything the interpreter cannot do (a partial-warp shuffle, a diverged
// warp, more instructions than the budget) is an error.
inline constexpr uint64_t kDefaultInstructionBudget = 1ull << 31;
RunResult run(const Kernel& kernel, Dim3 grid, Dim3 block, void* const* parameters, GlobalMemory& memory,
              uint64_t instruction_budget = kDefaultInstructionBudget);

}  // namespace ZevoPtx
