/*
 * Declares the native functions behind the script-level autograd operations, so that registration
 * tables and other sources can name them without seeing their bodies. Script arguments arrive as
 * the array args with argc entries, and line is the script line to report in errors. Where a self
 * parameter exists, it carries the name under which the builtin reports its errors. The ag_
 * functions are workers shared by a family of builtins: each takes a TensorOp that selects the
 * operation, and a wrapper such as b_autograd_sum merely supplies it.
 */
#pragma once
// The autograd builtins. Each follows the BuiltinFn signature (registry.h).

#include "stdlib/autograd/tensor_object.h"
#include "vm/value.h"

namespace ZevoStd {

// creation_builtins.cpp
Value b_autograd_tensor(const char* self, const Value* args, int argc, int line);
Value b_autograd_parameter(const char* self, const Value* args, int argc, int line);
Value b_autograd_zeros(const char* self, const Value* args, int argc, int line);
Value b_autograd_ones(const char* self, const Value* args, int argc, int line);
Value b_autograd_randn(const char* self, const Value* args, int argc, int line);

// inspection_builtins.cpp
Value b_autograd_data(const char* self, const Value* args, int argc, int line);
Value b_autograd_item(const char* self, const Value* args, int argc, int line);
Value b_autograd_shape(const char* self, const Value* args, int argc, int line);
Value b_autograd_dtype(const char* self, const Value* args, int argc, int line);
Value b_autograd_numel(const char* self, const Value* args, int argc, int line);
Value b_autograd_requires_grad(const char* self, const Value* args, int argc, int line);
Value b_autograd_storage_bytes(const char* self, const Value* args, int argc, int line);
Value b_autograd_set_requires_grad(const char* self, const Value* args, int argc, int line);
Value b_autograd_cast(const char* self, const Value* args, int argc, int line);

// arithmetic_builtins.cpp
Value b_autograd_add(const char* self, const Value* args, int argc, int line);
Value b_autograd_sub(const char* self, const Value* args, int argc, int line);
Value b_autograd_mul(const char* self, const Value* args, int argc, int line);
Value b_autograd_div(const char* self, const Value* args, int argc, int line);
Value b_autograd_neg(const char* self, const Value* args, int argc, int line);

// activation_builtins.cpp
// relu, tanh or sigmoid of one tensor argument.
Value ag_unary_activation(const char* name, const Value* args, int argc, int line, TensorOp op);
Value b_autograd_relu(const char* self, const Value* args, int argc, int line);
Value b_autograd_tanh(const char* self, const Value* args, int argc, int line);
Value b_autograd_sigmoid(const char* self, const Value* args, int argc, int line);
Value b_autograd_gelu(const char* self, const Value* args, int argc, int line);
Value b_autograd_softmax(const char* self, const Value* args, int argc, int line);

// shape_builtins.cpp
// sum or mean of the whole of one tensor argument.
Value ag_reduce_all(const char* name, const Value* args, int argc, int line, TensorOp op);
// Hands TensorOp::sum to ag_reduce_all, which also checks that exactly one argument was passed.
// For [1, 2, 3, 4] the result is the scalar 10.
Value b_autograd_sum(const char* self, const Value* args, int argc, int line);
// Takes the same path as the sum and divides the finished total by the element count, so [1, 2, 3,
// 4] gives 10 / 4 = 2.5. The result keeps the input's dtype and requires gradients when the input
// does.
Value b_autograd_mean(const char* self, const Value* args, int argc, int line);
// Reads args[0] and args[1] without consulting argc, so a direct caller must supply both. The
// element at flat index i stays at i: [[1, 2, 3], [4, 5, 6]] reshaped to [3, 2] is [[1, 2], [3,
// 4], [5, 6]].
Value b_autograd_reshape(const char* self, const Value* args, int argc, int line);
// Accepts the tensor alone or the tensor with both axes; an argc of 2 is an error. Elements really
// move, unlike in a reshape: [[1, 2, 3], [4, 5, 6]] becomes [[1, 4], [2, 5], [3, 6]]. Tensors of
// rank below 2 are refused.
Value b_autograd_transpose(const char* self, const Value* args, int argc, int line);

// loss_builtins.cpp
// mse, bce or bce_logits of a prediction and a target.
Value ag_pair_loss(const char* name, const Value* args, int argc, int line, TensorOp op);
Value b_autograd_mse(const char* self, const Value* args, int argc, int line);
Value b_autograd_bce(const char* self, const Value* args, int argc, int line);
Value b_autograd_bce_logits(const char* self, const Value* args, int argc, int line);

// matmul_builtins.cpp
Value b_autograd_matmul(const Value* args, int argc, int line);
Value b_autograd_linear(const char* self, const Value* args, int argc, int line);

// cross_entropy_builtins.cpp
Value b_autograd_cross_entropy(const char* self, const Value* args, int argc, int line);
Value b_autograd_cross_entropy_ids(const char* self, const Value* args, int argc, int line);

// embedding_builtin.cpp
Value b_autograd_embedding(const char* self, const Value* args, int argc, int line);

// layer_norm_builtin.cpp
Value b_autograd_layer_norm(const Value* args, int argc, int line);

// attention_builtin.cpp
Value b_autograd_causal_attention(const Value* args, int argc, int line);

// scaling_builtins.cpp
Value b_autograd_unscale_gradients(const char* self, const Value* args, int argc, int line);
Value b_autograd_autocast(const char* self, const Value* args, int argc, int line);
Value b_autograd_limits(const char* self, const Value* args, int argc, int line);

// backward_builtin.cpp
Value b_autograd_backward(const char* self, const Value* args, int argc, int line);
Value b_autograd_backward_scaled(const Value* args, int argc, int line);

// gradient_builtins.cpp
Value b_autograd_grad(const char* self, const Value* args, int argc, int line);
Value b_autograd_grad_info(const char* self, const Value* args, int argc, int line);
Value b_autograd_grad_norm(const char* self, const Value* args, int argc, int line);
Value b_autograd_clip_grad_norm(const char* self, const Value* args, int argc, int line);
Value b_autograd_zero_grad(const char* self, const Value* args, int argc, int line);
Value b_autograd_detach(const char* self, const Value* args, int argc, int line);

// optimizer_builtins.cpp
Value b_autograd_sgd(const char* self, const Value* args, int argc, int line);
Value b_autograd_adam(const char* self, const Value* args, int argc, int line);
Value b_autograd_reset_optimizer(const char* self, const Value* args, int argc, int line);

}  // namespace ZevoStd
