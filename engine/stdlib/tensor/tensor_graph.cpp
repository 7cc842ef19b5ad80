/*
 * Throws when an operation is given a computed tensor whose graph is gone.
 */
#include "stdlib/tensor/tensor_graph.h"

#include <string>

#include "stdlib/tensor/tensor_object.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

void ag_check_graph_operand(std::string_view name, const GCTensor* tensor, int32_t line) {
    // Leaves and tensors without requires_grad pass, whatever graph_freed says.
    if (tensor->requires_grad && tensor->op != TensorOp::leaf && tensor->graph_freed) {
        std::string message(name);
        message += "(): an input graph was freed; call detach() before reusing it";
        throw JitThrow(std::move(message), line);
    }
}

}  // namespace ZevoStd
