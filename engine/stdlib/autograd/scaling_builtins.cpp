// The builtins around mixed-precision training: autograd_unscale_gradients
// (the second half of loss scaling), autograd_autocast (the thread's
// autocast setting) and autograd_limits (what the tensor backend allows and
// uses right now).

#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_autocast.h"
#include "stdlib/cuda/cuda_driver.h"
#include "stdlib/cuda/cuda_optimizer.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/nn/option_readers.h"
#include "stdlib/autograd/attention_plan.h"
#include "stdlib/autograd/tensor_builtins.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_options.h"
#include "stdlib/autograd/tensor_parameters.h"
#include "stdlib/autograd/tensor_values.h"
#include "stdlib/autograd/unscale_checks.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The argument bounds stand here because the functions lean on them: b_autograd_unscale_gradients
// reads args[0] unchecked, b_autograd_autocast does so for any nonzero count, and
// b_autograd_limits ignores its arguments.
constexpr BuiltinEntry kEntries[] = {
    named<"autograd_unscale_gradients", b_autograd_unscale_gradients, 1, 2>("autograd_unscale_gradients(parameters, [scale])",
        "Divides the loss scale out of gradients and reports non-finite values."),
    named<"autograd_autocast", b_autograd_autocast, 0, 1>("autograd_autocast([state])",
        "Gets or sets mixed-precision autocast for CUDA matrix products."),
    named<"autograd_limits", b_autograd_limits, 0, 0>("autograd_limits()",
        "Returns active CPU/dtype, tensor, graph, memory, CUDA fused-attention dispatch, and tracked-usage limits."),
};

Value text_array(std::initializer_list<const char*> texts) {
    GCArray* array = GC::allocate<GCArray>();
    for (const char* text : texts) array->elements.push_back(Value::string(text));
    return Value::object(array);
}

// Answers by asking the driver to initialise, not by reading a flag. initialize_locked expects the
// driver mutex to be held already, hence the lock around it.
bool cuda_available() {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::lock_guard lock(driver.mutex());
    return driver.initialize_locked();
}

// finite, found_inf and committed all follow from one flag, because gradients are replaced exactly
// when every one of them came out finite. status is 0 in that case and the device's status word
// otherwise.
Value unscale_report(bool finite, float scale, uint64_t gradients, uint32_t status) {
    GCDict* dict = GC::allocate<GCDict>();
    DictEntries& e = dict->entries;
    e["finite"] = Value::boolean(finite);
    e["found_inf"] = Value::boolean(!finite);
    e["scale"] = Value::number(static_cast<double>(scale));
    e["gradient_tensors"] = Value::number(static_cast<double>(gradients));
    e["committed"] = Value::boolean(finite);
    e["status"] = Value::number(static_cast<double>(status));
    return Value::object(dict);
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_scaling_builtin_entries() noexcept { return kEntries; }

// Works in two stages. Every gradient is first unscaled into a fresh buffer while one shared
// status word collects non-finite results; the new buffers replace the old ones only if that word
// is still zero. Otherwise the gradients and their recorded scale stay as they were.
Value b_autograd_unscale_gradients(const char* self, const Value* args, int argc, int line) {
    const std::vector<GCTensor*> parameters = ag_parameter_list(self, args[0], line, true);
    std::optional<float> supplied;
    if (argc == 2 && !args[1].is_nil()) {
        const double scale = need_num(self, args[1], 1, line);
        // The value must survive the narrowing to float. NaN fails the first test, anything above
        // the largest float fails the range, and a tiny double such as 1e-50 is positive but
        // becomes 0.0f, which the last test refuses.
        if (!(std::isfinite(scale) && scale > 0 && scale <= 3.4028234663852886e38 &&
              static_cast<float>(scale) > 0.0f)) {
            ag_fail(self, "(): scale must be a positive finite CUDA float32", line);
        }
        supplied = static_cast<float>(scale);
    }
    AgUnscaleChecker checker(self, supplied, line);
    // Each parameter is added exactly once and in list order. The indices in decision.listed are
    // used on parameters later, so skipping an entry here would shift them.
    for (const GCTensor* p : parameters) {
        if (p->op != TensorOp::leaf || !p->requires_grad) {
            ag_fail(self, "(): parameters must be leaf tensors with requires_grad=true", line);
        }
        // Loss scaling exists only for gradients kept on the device.
        if (!ag_tensor_is_resident(p)) ag_fail(self, "(): resident CUDA parameters are required", line);
        // Must precede the add call below, which reads through device_data.
        ag_cuda_require_tensor(self, p, line);
        if (p->device_grad) ag_cuda_require_f32_allocation(self, p, p->device_grad, "gradient buffer", line);
        checker.add({p->device_data->device, !p->grad.empty(), p->device_grad_scale, p->device_grad != nullptr});
    }
    const AgUnscaleDecision decision = checker.finish();
    // With no gradient to unscale the call succeeds with a count of 0, before anything is
    // allocated on the device.
    if (decision.listed.empty()) return unscale_report(true, decision.scale, 0, 0);

    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    const AgCudaAllocationRef status = ag_cuda_allocate_kind(self, 1, TensorStorage::float32, line);
    // 0.0f has all bits zero, so the word reads back as the integer 0 unless a finite check
    // changes it. It is cleared once, ahead of the loop, so that it covers all gradients together.
    if (!driver.fill_f32(status->handle, 0.0f, 1, 0)) ag_cuda_fail(self, line);
    std::vector<AgCudaAllocationRef> unscaled;
    unscaled.reserve(decision.listed.size());
    for (std::size_t index : decision.listed) {
        const GCTensor* p = parameters[index];
        const uint64_t n = p->host.count;
        // A separate output buffer leaves the original gradient intact, so a driver failure
        // halfway through the list changes no parameter.
        AgCudaAllocationRef u = ag_cuda_allocate_kind(self, n, TensorStorage::float32, line);
        // Scales by the reciprocal, so with a scale of 1024 a stored 512 becomes 0.5. The finite
        // check reads the unscaled copy, the value that would be committed.
        if (!driver.scale_f32(p->device_grad->handle, u->handle, decision.reciprocal, n) ||
            !driver.finite_status_f32(u->handle, status->handle, n, 1)) {
            ag_cuda_fail(self, line);
        }
        unscaled.push_back(std::move(u));
    }
    // The status word is read after the lock of the synchronize is released:
    // the download takes the same, non-recursive, driver mutex.
    if (!driver.synchronize()) ag_cuda_fail(self, line);
    const uint32_t word = ag_cuda_read_status_word(self, status->handle, line);
    const uint64_t k = decision.listed.size();
    // One non-finite value anywhere holds back the whole list, so parameters never end up with
    // some gradients unscaled and others not.
    if (word != 0) return unscale_report(false, decision.scale, k, word);
    // The commit only moves buffer references and sets a number per parameter; no device call is
    // left that could fail halfway.
    for (std::size_t i = 0; i < k; ++i) {
        GCTensor* p = parameters[decision.listed[i]];
        p->device_grad = std::move(unscaled[i]);
        // Records that the loss scale is out of this gradient. Keeping the old figure would
        // describe the new buffer wrongly to later readers.
        p->device_grad_scale = 1.0f;
    }
    return unscale_report(true, decision.scale, k, 0);
}

// Without an argument it reports the current setting. With one it builds the new setting in a
// copy, stores it only after the checks pass, and returns the setting that was in force before the
// call.
Value b_autograd_autocast(const char* self, const Value* args, int argc, int line) {
    AgCudaAutocastState& state = ag_cuda_autocast_storage();
    if (argc == 0) return ag_cuda_autocast_report(state);
    // A copy, because state is a reference to the stored setting and is overwritten before the
    // report is made.
    const AgCudaAutocastState previous = state;
    AgCudaAutocastState next = previous;
    const Value& v = args[0];
    if (v.is_bool()) {
        // A bool switches autocast on or off and keeps the dtype chosen earlier.
        next.enabled = v.as_bool();
    } else if (v.is_str()) {
        // Naming a dtype also switches autocast on, so "bfloat16" alone is enough to start using
        // it.
        next.enabled = true;
        next.dtype = ag_parse_dtype(self, v.as_string()->str, line);
    } else if (v.is_dict()) {
        const GCDict* options = v.as_dict();
        ag_validate_options(self, options, {"enabled", "dtype"}, line);
        // A missing key keeps its earlier value. Unlike the string form, {"dtype": "bfloat16"}
        // changes the type without switching autocast on.
        next.enabled = nn_option_bool(self, options, "enabled", previous.enabled, line);
        if (ag_has_option(options, "dtype")) {
            next.dtype = ag_parse_dtype(self, nn_option_string(self, options, "dtype", "", line), line);
        }
    } else {
        ag_fail(self, "(): argument must be a bool, dtype string, or options dict", line);
    }
    // ag_parse_dtype also knows types that autocast cannot use, such as float32, so the result is
    // narrowed here, once for all argument forms.
    if (next.dtype != TensorDType::float16 && next.dtype != TensorDType::bfloat16) {
        ag_fail(self, "(): dtype must be float16 or bfloat16", line);
    }
    state = next;
    return ag_cuda_autocast_report(previous);
}

// Mixes fixed facts about the backend with values read at the moment of the call, such as the
// memory in use and the autocast setting. The fixed entries are literals, so a change to the
// backend has to be repeated here by hand.
Value b_autograd_limits(const char*, const Value*, int, int) {
    const AgCudaAutocastState& autocast = ag_cuda_autocast_storage();
    const bool parallel = ag_cuda_attention_parallel_enabled();
    GCDict* dict = GC::allocate<GCDict>();
    DictEntries& e = dict->entries;
    e["backend"] = Value::string("cpu");
    e["dtype"] = Value::string("float64");
    e["gradient_dtype"] = Value::string("float64");
    e["cuda_backend"] = Value::string("cuda-driver-ptx+cublas-optional");
    e["cuda_dtype"] = Value::string("float32");
    e["cuda_gradient_dtype"] = Value::string("float32");
    e["cuda_optimizer_master_dtype"] = Value::string("float32");
    e["cuda_typed_storage"] = Value::boolean(true);
    // float64 is absent from this list but present in supported_dtypes below, because it is
    // offered for host tensors only.
    e["cuda_storage_dtypes"] = text_array({"float32", "float16", "bfloat16"});
    e["cuda_resident"] = Value::boolean(true);
    e["supported_dtypes"] = text_array({"float64", "float32", "float16", "bfloat16"});
    // Has to agree with the rank limit that b_autograd_matmul checks as a literal 8.
    e["max_rank"] = Value::number(8);
    e["max_elements"] = Value::number(static_cast<double>(ag_max_elements()));
    e["max_graph_nodes"] = Value::number(1000000);
    e["max_attention_scores"] = Value::number(static_cast<double>(ag_max_attention_scores()));
    e["cuda_attention_workspace_limit_bytes"] = Value::number(static_cast<double>(ag_cuda_attention_workspace_limit()));
    e["cuda_attention_parallel"] = Value::boolean(parallel);
    // Reported as true only when parallel attention is on too, so the fused switch by itself does
    // not show up here.
    e["cuda_attention_fused"] = Value::boolean(parallel && ag_cuda_attention_fused_enabled());
    e["cuda_attention_parallel_min_sequence"] = Value::number(static_cast<double>(kAgAttentionParallelMinSequence));
    e["cuda_autocast_enabled"] = Value::boolean(autocast.enabled);
    e["cuda_autocast_dtype"] = Value::string(tensor_dtype_info(autocast.dtype).name);
    e["memory_limit_bytes"] = Value::number(static_cast<double>(ag_max_external_bytes()));
    // A single atomic read, so the figure is a snapshot that other threads may change right after.
    e["memory_used_bytes"] = Value::number(static_cast<double>(tensor_external_bytes_storage().load()));
    // From here to cublas_disable_env the values are names of environment variables, not their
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
    // The cuda_ entries above are filled in whether or not a device can be used, so a script
    // should look at this one before relying on them.
    e["cuda_available"] = Value::boolean(cuda_available());
    return Value::object(dict);
}

}  // namespace ZevoStd
