#pragma once
// The calling thread's autocast setting: while enabled, a matrix product
// with a resident operand and no 16-bit storage computes in the setting's
// 16-bit dtype. autograd_autocast is its only writer.

#include "stdlib/autograd/tensor_object.h"
#include "vm/value.h"

namespace ZevoStd {

struct AgCudaAutocastState {
    bool enabled = false;
    TensorDType dtype = TensorDType::bfloat16;  // float16 or bfloat16 after any set
};

// This thread's instance; a thread starts with {false, bfloat16}.
AgCudaAutocastState& ag_cuda_autocast_storage();

// A new dictionary {enabled, dtype name}, which autograd_autocast accepts
// back to restore the state.
Value ag_cuda_autocast_report(const AgCudaAutocastState& state);

}  // namespace ZevoStd
