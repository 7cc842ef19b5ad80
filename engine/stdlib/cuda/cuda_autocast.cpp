/*
 * Keeps one autocast setting per thread and reports a setting as a dictionary. Changes made
 * through the returned reference stay within the calling thread.
 */
#include "stdlib/cuda/cuda_autocast.h"

#include "vm/gc.h"
#include "vm/objects.h"

namespace ZevoStd {

AgCudaAutocastState& ag_cuda_autocast_storage() {
    thread_local AgCudaAutocastState state;
    return state;
}

Value ag_cuda_autocast_report(const AgCudaAutocastState& state) {
    GCDict* dict = GC::allocate<GCDict>();
    dict->entries["enabled"] = Value::boolean(state.enabled);
    dict->entries["dtype"] = Value::string(tensor_dtype_info(state.dtype).name);
    return Value::object(dict);
}

}  // namespace ZevoStd
