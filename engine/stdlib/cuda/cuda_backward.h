#pragma once
// The backward pass of a resident loss, run entirely on the GPU in float32.

#include <cstdint>

#include "vm/value.h"

namespace ZevoStd {

// autograd_backward with a resident loss (scale 1, scaled false) and
// autograd_backward_scaled (the validated scale, scaled true): every message
// begins with "autograd_backward(): ". Leaf gradients change only after the
// final synchronisation succeeded; they then record scale.
Value ag_backward_cuda(const Value* args, int argc, int line, float scale, bool scaled);

}  // namespace ZevoStd
