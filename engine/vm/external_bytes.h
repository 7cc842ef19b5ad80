#pragma once
// Bytes that heap objects of the library's kinds (tensor buffers) hold
// outside the heap. The library charges and uncharges them; the collector
// reports them after each sweep and the safepoints compare them with the
// count the last collection left.

#include <atomic>
#include <cstdint>

// Bytes charged to all live tensors (the sum of their charged_bytes).
// Constant-initialized, so the interpreter's safepoints read it directly.
inline constinit std::atomic<uint64_t> tensor_external_bytes{0};
inline std::atomic<uint64_t>& tensor_external_bytes_storage() { return tensor_external_bytes; }
