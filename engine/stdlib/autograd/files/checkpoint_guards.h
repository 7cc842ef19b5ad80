#pragma once
// Checks shared by the checkpoint writer, reader and builtins: tensor names
// and path strings, the random suffix of temporary names, the element count
// of a tensor to be saved, and overflow-safe size sums. Every failure is a
// JitThrow "<name>(): ..." at line.

#include <cstdint>
#include <string>
#include <string_view>

class GCTensor;

namespace ZevoStd {

// Strict UTF-8 without NUL bytes: no overlong forms, surrogates or values
// above U+10FFFF.
bool checkpoint_strict_utf8(std::string_view bytes) noexcept;

// 1..512 bytes of strict UTF-8 without NUL.
void checkpoint_validate_name(std::string_view name, std::string_view bytes, int32_t line);
// 1..32768 bytes of strict UTF-8 without NUL; the string only, not the disk.
void checkpoint_validate_path(std::string_view name, std::string_view bytes, int32_t line);

// 32 lower-case hex digits, unpredictable.
std::string checkpoint_random_suffix();

// total += amount when the sum stays within limit, else "<name>(): checkpoint
// tensor buffers exceed the <limit> byte safety limit" with total unchanged.
void checkpoint_checked_add(uint64_t& total, uint64_t amount, uint64_t limit, std::string_view name,
                            int32_t line);
// a * b, or "autograd_load_checkpoint(): checkpoint size overflow".
uint64_t checkpoint_checked_mul(uint64_t a, uint64_t b, int32_t line);

// The element count of the tensor's shape, checked against its host buffer.
uint64_t checkpoint_tensor_numel(std::string_view name, const GCTensor* tensor, int32_t line);

}  // namespace ZevoStd
