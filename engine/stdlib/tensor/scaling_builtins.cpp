// The builtins around mixed-precision training: autograd_unscale_gradients
// (the second half of loss scaling), autograd_autocast (the thread's
// autocast setting) and autograd_limits (what the tensor backend allows and
// uses right now).

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "gc.h"
#include "stdlib/core/builtin_modules.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_autocast.h"
#include "stdlib/cuda/cuda_driver.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/nn/option_readers.h"
#include "stdlib/tensor/attention_plan.h"
#include "stdlib/tensor/tensor_builtins.h"
#include "stdlib/tensor/tensor_memory.h"
#include "stdlib/tensor/tensor_options.h"
#include "stdlib/tensor/tensor_parameters.h"
#include "stdlib/tensor/tensor_values.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Each function spells its own name again for its error texts, so renaming a builtin means
// changing both this row and the constant in the function.
constexpr BuiltinEntry kEntries[] = {
    {"autograd_unscale_gradients", b_autograd_unscale_gradients},
    {"autograd_autocast", b_autograd_autocast},
    {"autograd_limits", b_autograd_limits},
};

Value text_array(std::initializer_list<const char*> texts) {
    GCArray* array = GC::allocate<GCArray>();
    for (const char* text : texts) array->elements.push_back(Value::string(text));
    return Value::object(array);
}

// Asks the driver to initialise instead of only reading a flag, so the first query may do real
// work. The shared driver's mutex is held from before initialize_locked until its result is known.
bool cuda_available() {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::lock_guard lock(driver.mutex());
    return driver.initialize_locked();
}

}  // namespace

std::span<const BuiltinEntry> autograd_scaling_builtin_entries() noexcept { return kEntries; }

// Works as a chain of checks, each throwing on failure: argument count, parameter list, scale,
// then every parameter in turn. There is no return statement, so the function relies on
// ag_cuda_device_path not coming back.
Value b_autograd_unscale_gradients(const Value* args, int argc, int line) {
    constexpr const char* name = "autograd_unscale_gradients";
    need_args(name, argc, 1, 2, line);
    const std::vector<GCTensor*> parameters = ag_parameter_list(name, args[0], line, true);
    if (argc == 2 && !args[1].is_nil()) {
        const double scale = need_num(name, args[1], 1, line);
        // The scale has to survive the narrowing to float32. 1e39 is a finite double but lies
        // above the bound, and 1e-50 is positive but becomes 0.0f, so both are refused. The bound
        // is tested before the cast because converting an out-of-range double to float is
        // undefined.
        if (!(std::isfinite(scale) && scale > 0 && scale <= 3.4028234663852886e38 &&
              static_cast<float>(scale) > 0.0f)) {
            ag_fail(name, "(): scale must be a positive finite CUDA float32", line);
        }
    }
    for (const GCTensor* p : parameters) {
        if (p->op != TensorOp::leaf || !p->requires_grad) {
            ag_fail(name, "(): parameters must be leaf tensors with requires_grad=true", line);
        }
        // Loss scaling exists only for gradients kept on the device.
        if (!ag_tensor_is_resident(p)) ag_fail(name, "(): resident CUDA parameters are required", line);
    }
    // Resident parameters cannot be made yet, so their device checks
    // (AgUnscaleChecker) and the division never run here.
    ag_cuda_device_path(name, line);
}

// With an argument, the report returned describes the setting in force before the call, which lets
// the caller put it back later. Without one, it describes the current setting and nothing changes.
Value b_autograd_autocast(const Value* args, int argc, int line) {
    constexpr const char* name = "autograd_autocast";
    need_args(name, argc, 0, 1, line);
    AgCudaAutocastState& state = ag_cuda_autocast_storage();
    if (argc == 0) return ag_cuda_autocast_report(state);
    // This has to be a copy: state refers to the stored setting itself, which is overwritten
    // before the report is built.
    const AgCudaAutocastState previous = state;
    // Changes are collected in next, so an argument error thrown further down leaves the stored
    // setting untouched.
    AgCudaAutocastState next = previous;
    const Value& v = args[0];
    if (v.is_bool()) {
        // The dtype carries over: passing false while bfloat16 is set gives disabled with
        // bfloat16, and a later true resumes with it.
        next.enabled = v.as_bool();
    } else if (v.is_str()) {
        // Naming a dtype also switches autocast on, even if it was off before.
        next.enabled = true;
        next.dtype = ag_parse_dtype(name, v.as_string()->str, line);
    } else if (v.is_dict()) {
        const GCDict* options = v.as_dict();
        ag_validate_options(name, options, {"enabled", "dtype"}, line);
        // A missing key keeps the previous switch, so a dictionary with only dtype changes the
        // type without enabling anything.
        next.enabled = nn_option_bool(name, options, "enabled", previous.enabled, line);
        if (ag_has_option(options, "dtype")) {
            next.dtype = ag_parse_dtype(name, nn_option_string(name, options, "dtype", "", line), line);
        }
    } else {
        ag_fail(name, "(): argument must be a bool, dtype string, or options dict", line);
    }
    // Runs for all three argument forms, because ag_parse_dtype may accept types that autocast
    // cannot use, such as float32.
    if (next.dtype != TensorDType::float16 && next.dtype != TensorDType::bfloat16) {
        ag_fail(name, "(): dtype must be float16 or bfloat16", line);
    }
    state = next;
    return ag_cuda_autocast_report(previous);
}

Value b_autograd_limits(const Value*, int argc, int line) {
    need_args("autograd_limits", argc, 0, 0, line);
    const AgCudaAutocastState& autocast = ag_cuda_autocast_storage();
    const bool parallel = ag_cuda_attention_parallel_enabled();
    GCDict* dict = GC::allocate<GCDict>();
    DictEntries& e = dict->entries;
    e["backend"] = Value::string("cpu");
    e["dtype"] = Value::string("float64");
    e["gradient_dtype"] = Value::string("float64");
    // The cuda_ entries up to the dtype lists are fixed and appear whether or not a device is
    // present; cuda_available below answers that.
    e["cuda_backend"] = Value::string("cuda-driver-ptx+cublas-optional");
    e["cuda_dtype"] = Value::string("float32");
    e["cuda_gradient_dtype"] = Value::string("float32");
    e["cuda_optimizer_master_dtype"] = Value::string("float32");
    e["cuda_typed_storage"] = Value::boolean(true);
    e["cuda_storage_dtypes"] = text_array({"float32", "float16", "bfloat16"});
    e["cuda_resident"] = Value::boolean(true);
    e["supported_dtypes"] = text_array({"float64", "float32", "float16", "bfloat16"});
    e["max_rank"] = Value::number(8);
    e["max_elements"] = Value::number(static_cast<double>(ag_max_elements()));
    e["max_graph_nodes"] = Value::number(1000000);
    e["max_attention_scores"] = Value::number(static_cast<double>(ag_max_attention_scores()));
    e["cuda_attention_workspace_limit_bytes"] = Value::number(static_cast<double>(ag_cuda_attention_workspace_limit()));
    e["cuda_attention_parallel"] = Value::boolean(parallel);
    // Reported as false whenever parallel attention is off, whatever the fused switch itself says.
    e["cuda_attention_fused"] = Value::boolean(parallel && ag_cuda_attention_fused_enabled());
    e["cuda_attention_parallel_min_sequence"] = Value::number(static_cast<double>(kAgAttentionParallelMinSequence));
    e["cuda_autocast_enabled"] = Value::boolean(autocast.enabled);
    e["cuda_autocast_dtype"] = Value::string(tensor_dtype_info(autocast.dtype).name);
    e["memory_limit_bytes"] = Value::number(static_cast<double>(ag_max_external_bytes()));
    // A snapshot of the counter that ~GCTensor lowers; it may change as soon as it has been read.
    e["memory_used_bytes"] = Value::number(static_cast<double>(tensor_external_bytes_storage().load()));
    // From here to cublas_disable_env the values are the names of environment variables, not their
    // contents.
    e["elements_env"] = Value::string("ZEVO_TENSOR_MAX_ELEMENTS");
    e["memory_env"] = Value::string("ZEVO_TENSOR_MEMORY_LIMIT_MB");
    e["attention_env"] = Value::string("ZEVO_ATTENTION_MAX_SCORES");
    e["cuda_attention_workspace_env"] = Value::string("ZEVO_CUDA_ATTENTION_WORKSPACE_MB");
    e["cuda_attention_parallel_env"] = Value::string("ZEVO_CUDA_ATTENTION_PARALLEL");
    e["cuda_attention_fused_env"] = Value::string("ZEVO_CUDA_ATTENTION_FUSED");
    e["cuda_device_env"] = Value::string("ZEVO_CUDA_DEVICE");
    e["cublas_library_env"] = Value::string("ZEVO_CUBLAS_LIBRARY");
    e["cublas_disable_env"] = Value::string("ZEVO_CUBLAS_DISABLE");
    e["cuda_available"] = Value::boolean(cuda_available());
    return Value::object(dict);
}

}  // namespace ZevoStd
