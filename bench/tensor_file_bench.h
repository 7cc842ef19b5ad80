#pragma once
// Shared pieces of the tensor file benchmarks (checkpoints, safetensors).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/allocator_tuning.h"
#include "vm/gc.h"
#include "stdlib/core/registry.h"
#include "stdlib/autograd/tensor_creation.h"
#include "vm/objects.h"
#include "vm/value.h"

// Calls the builtin name with args at script line 1.
inline Value bench_call_builtin(const char* name, std::vector<Value> args) {
    return ZevoStd::find_builtin(name)(args.data(), static_cast<int>(args.size()), 1);
}

// The file named by the environment variable, else fallback.
inline std::string bench_file_path(const char* variable, const char* fallback) {
    const char* p = std::getenv(variable);
    return p && *p ? p : fallback;
}

// A rooted state dictionary of float32 tensors "layer0".. each holding
// elements smooth values, built once per process (the first call's sizes
// hold); the tensor memory limit is 4 GiB unless the environment sets it,
// and the allocator keeps freed memory as the engine's does.
inline GCDict* bench_float32_state(uint64_t tensors, uint64_t elements) {
    static GCDict* dict = [&] {
        // The allocator as the engine's main sets it up, so freed tensor
        // memory is reused as it is in a script.
        zevo_keep_freed_heap_memory();
        setenv("ZEVO_TENSOR_MEMORY_LIMIT_MB", "4096", 0);
        GCDict* d = GC::allocate<GCDict>();
        static GCNativeRoot root(d);
        for (uint64_t t = 0; t < tensors; ++t) {
            std::vector<double> v(elements);
            for (uint64_t i = 0; i < elements; ++i) v[i] = std::sin(0.001 * static_cast<double>(i + t));
            d->entries["layer" + std::to_string(t)] = ZevoStd::ag_make_tensor(
                "bench", std::move(v), {elements}, false, TensorOp::leaf, {}, 1, TensorDType::float32);
        }
        return d;
    }();
    return dict;
}
