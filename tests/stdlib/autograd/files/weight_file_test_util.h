#pragma once
// What the weight-file tests (safetensors, ONNX) share.

#include "vm/gc.h"
#include "stdlib/autograd/tensor_creation.h"
#include "vm/objects.h"

namespace weight_file_test {

// A rooted state dictionary {"a": [1], "z": [1, NaN]} of one dtype, the NaN
// written into the last element's high bytes whatever the width.
class NanState {
public:
    explicit NanState(TensorDType dtype) : dict_(GC::allocate<GCDict>()), root_(dict_) {
        Value ok = ZevoStd::ag_make_tensor("t", {1}, {1}, false, TensorOp::leaf, {}, 1, dtype);
        Value bad = ZevoStd::ag_make_tensor("t", {1, 2}, {2}, false, TensorOp::leaf, {}, 1, dtype);
        std::vector<uint8_t>& bytes = bad.as_tensor()->host.bytes;
        bytes.back() = 0x7F;
        bytes[bytes.size() - 2] = 0xFF;
        dict_->entries["a"] = ok;
        dict_->entries["z"] = bad;
    }
    Value value() const { return Value::object(dict_); }

private:
    GCDict* dict_;
    GCNativeRoot root_;
};

}  // namespace weight_file_test
