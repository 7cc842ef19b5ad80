/*
 * Maps each member name of `tensor` to the name of the builtin behind it. Both spellings of an
 * operation lead to the same builtin, so tensor.sum and tensor.tensor_sum behave alike. Only the
 * short spellings carry a call signature; the long rows leave that field at its default.
 */
#pragma once
// The members of `tensor` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

// The 19 short spellings are followed by the same 19 operations under their long names, in the
// same order. A new operation needs a row in each half, or only one spelling will be found.
// std::to_array takes the length from the list, so there is no count to update.
inline constexpr auto kTensor = std::to_array<ModuleMember>({
    {"shape", "tensor_shape", "tensor.shape(tensor)"},
    {"zeros", "tensor_zeros", "tensor.zeros(shape)"},
    {"fill", "tensor_fill", "tensor.fill(shape, value)"},
    {"add", "tensor_add", "tensor.add(a, b)"},
    {"mul", "tensor_mul", "tensor.mul(a, b)"},
    {"clip", "tensor_clip", "tensor.clip(tensor, min, max)"},
    {"flatten", "tensor_flatten", "tensor.flatten(tensor)"},
    {"sum", "tensor_sum", "tensor.sum(tensor)"},
    {"mean", "tensor_mean", "tensor.mean(tensor)"},
    {"variance", "tensor_variance", "tensor.variance(tensor)"},
    {"std", "tensor_std", "tensor.std(tensor)"},
    {"min", "tensor_min", "tensor.min(tensor)"},
    {"max", "tensor_max", "tensor.max(tensor)"},
    {"argmin", "tensor_argmin", "tensor.argmin(tensor)"},
    {"argmax", "tensor_argmax", "tensor.argmax(tensor)"},
    {"zscore", "tensor_zscore", "tensor.zscore(tensor)"},
    {"softmax", "tensor_softmax", "tensor.softmax(tensor)"},
    {"transpose", "tensor_transpose", "tensor.transpose(matrix)"},
    {"matmul", "tensor_matmul", "tensor.matmul(a, b)"},
    {"tensor_shape", "tensor_shape"},
    {"tensor_zeros", "tensor_zeros"},
    {"tensor_fill", "tensor_fill"},
    {"tensor_add", "tensor_add"},
    {"tensor_mul", "tensor_mul"},
    {"tensor_clip", "tensor_clip"},
    {"tensor_flatten", "tensor_flatten"},
    {"tensor_sum", "tensor_sum"},
    {"tensor_mean", "tensor_mean"},
    {"tensor_variance", "tensor_variance"},
    {"tensor_std", "tensor_std"},
    {"tensor_min", "tensor_min"},
    {"tensor_max", "tensor_max"},
    {"tensor_argmin", "tensor_argmin"},
    {"tensor_argmax", "tensor_argmax"},
    {"tensor_zscore", "tensor_zscore"},
    {"tensor_softmax", "tensor_softmax"},
    {"tensor_transpose", "tensor_transpose"},
    {"tensor_matmul", "tensor_matmul"},
});

}  // namespace ZevoStd::members
