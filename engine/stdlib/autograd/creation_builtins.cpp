// Tensor creation builtins: from data (autograd_tensor, autograd_parameter)
// and from a shape (autograd_zeros, autograd_ones, autograd_randn).

#include <cmath>
#include <random>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/nn/option_readers.h"
#include "stdlib/autograd/tensor_builtins.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_options.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Builds leaf tensors on the host and uploads them afterwards when the options ask for CUDA. Each
// builtin turns its second argument into a Request, produces the values, and ends in
// upload_if_asked. Zeros and ones share filled_tensor, while autograd_randn draws its own values
// from a seeded generator. For tensors made from a shape, the element count is checked against the
// memory limit before the values are allocated.
constexpr BuiltinEntry kEntries[] = {
    named<"autograd_tensor", b_autograd_tensor, 1, 2>("autograd_tensor(data, [options])",
        "Creates a tensor from a number, nested arrays or another tensor."),
    named<"autograd_parameter", b_autograd_parameter, 1, 2>("autograd_parameter(data, [options])",
        "Creates a trainable tensor that requires gradients."),
    named<"autograd_zeros", b_autograd_zeros>("autograd_zeros(shape, [options])",
        "Creates a tensor filled with zeros."),
    named<"autograd_ones", b_autograd_ones>("autograd_ones(shape, [options])",
        "Creates a tensor filled with ones."),
    named<"autograd_randn", b_autograd_randn, 1, 2>("autograd_randn(shape, [options])",
        "Creates a tensor of normally distributed random values."),
};

// What the optional second argument of a creation builtin asks for.
struct Request {
    bool requires_grad = false;
    TensorDType dtype = TensorDType::float64;
    bool keep_dtype = true;  // a tensor source keeps its dtype
    bool cuda = false;
};

// dtype and device from an options dictionary, read in that order; a CUDA
// request without a dtype key stores float32.
void read_dtype_and_device(const char* name, const GCDict* options, Request& r, int line) {
    // options can be null here, because autograd_randn passes null when it was given none; the
    // readers called in this function must accept that.
    r.dtype = ag_option_dtype(name, options, TensorDType::float64, line);
    r.cuda = ag_device_option_cuda(name, options, line);
    if (r.cuda && !ag_has_option(options, "dtype")) r.dtype = TensorDType::float32;
    // Cleared for any options dictionary, even one without a dtype key. Passing {"requires_grad":
    // true} with a float32 source therefore asks for float64, while a plain true leaves keep_dtype
    // set.
    r.keep_dtype = false;
}

// The second argument of autograd_tensor, autograd_zeros and autograd_ones:
// a requires_grad bool, a dtype string or options.
Request read_flag_dtype_or_options(const char* name, const Value* args, int argc, int line) {
    Request r;
    // Without a second argument the defaults of Request stand: no gradient, float64 unless the
    // source has its own dtype, and host memory.
    if (argc < 2) return r;
    const Value& v = args[1];
    if (v.is_bool()) {
        r.requires_grad = v.as_bool();
    } else if (v.is_str()) {
        r.dtype = ag_parse_dtype(name, v.as_string()->str, line);
        r.keep_dtype = false;
    } else if (v.is_dict()) {
        const GCDict* options = v.as_dict();
        ag_validate_options(name, options, {"requires_grad", "dtype", "device"}, line);
        r.requires_grad = nn_option_bool(name, options, "requires_grad", false, line);
        read_dtype_and_device(name, options, r, line);
    } else {
        // An explicit nil ends here as well; unlike autograd_randn, these builtins do not treat it
        // as an absent argument.
        throw JitThrow(std::string(name) + "(): arg 2 must be a bool, dtype string, or options dict", line);
    }
    return r;
}

// Roots a new tensor while it is made resident.
Value upload_if_asked(const char* name, Value tensor, bool cuda, int line) {
    if (cuda) {
        GCNativeRoot root(tensor);
        ag_cuda_upload(tensor.as_tensor(), name, line);
    }
    return tensor;
}

Value filled_tensor(const char* name, const Value* args, int argc, int line, double fill) {
    // The table entries for zeros and ones carry no argument bounds, so the count must be checked
    // here before args[0] is read.
    need_args(name, argc, 1, 2, line);
    std::vector<uint64_t> shape = ag_parse_shape(name, args[0], line);
    const Request r = read_flag_dtype_or_options(name, args, argc, line);
    const uint64_t count = ag_numel(name, shape, line);
    // Eight bytes per element are asked for whatever the dtype, since the values are first built
    // as doubles: shape [1000, 1000] needs 8000000 bytes.
    ag_preflight_bytes(count * sizeof(double), name, line);
    std::vector<double> values(count, fill);
    Value t = ag_make_tensor(name, std::move(values), std::move(shape), r.requires_grad, TensorOp::leaf, {}, line,
                             r.dtype);
    return upload_if_asked(name, t, r.cuda, line);
}

// A uniform draw in [-1, 1) from the 64-bit output scaled by 2^-64.
double uniform_symmetric(std::mt19937_64& generator) {
    double u = static_cast<double>(generator()) * 0x1p-64;
    // The largest outputs round up to 2^64 when converted to double, which would make u exactly 1.
    // Lowering it to 1 - 2^-53 keeps the result below 1; an output of 2^63 gives u = 0.5 and a
    // result of 0.
    if (u >= 1.0) u = 1.0 - 0x1p-53;
    return 2.0 * u - 1.0;
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_creation_builtin_entries() noexcept { return kEntries; }

Value b_autograd_tensor(const char* self, const Value* args, int argc, int line) {
    const Request r = read_flag_dtype_or_options(self, args, argc, line);
    Value t = ag_tensor_from_value(self, args[0], r.requires_grad, line, r.dtype, r.keep_dtype);
    return upload_if_asked(self, t, r.cuda, line);
}

// Gradients are always on, so requires_grad is not an accepted key and a bool as second argument
// is refused.
Value b_autograd_parameter(const char* self, const Value* args, int argc, int line) {
    Request r;
    if (argc == 2) {
        const Value& v = args[1];
        if (v.is_str()) {
            r.dtype = ag_parse_dtype(self, v.as_string()->str, line);
            r.keep_dtype = false;
        } else if (v.is_dict()) {
            const GCDict* options = v.as_dict();
            ag_validate_options(self, options, {"dtype", "device"}, line);
            read_dtype_and_device(self, options, r, line);
        } else {
            throw JitThrow(std::string(self) + "(): arg 2 must be a dtype string or options dict", line);
        }
    }
    Value t = ag_tensor_from_value(self, args[0], true, line, r.dtype, r.keep_dtype);
    return upload_if_asked(self, t, r.cuda, line);
}

Value b_autograd_zeros(const char* self, const Value* args, int argc, int line) {
    return filled_tensor(self, args, argc, line, 0.0);
}

Value b_autograd_ones(const char* self, const Value* args, int argc, int line) {
    return filled_tensor(self, args, argc, line, 1.0);
}

Value b_autograd_randn(const char* self, const Value* args, int argc, int line) {
    std::vector<uint64_t> shape = ag_parse_shape(self, args[0], line);
    const GCDict* options = argc == 2 && !args[1].is_nil() ? need_dict(self, args[1], 1, line) : nullptr;
    ag_validate_options(self, options, {"mean", "std", "seed", "requires_grad", "dtype", "device"}, line);
    const double mean = nn_option_number(self, options, "mean", 0.0, -1e12, 1e12, line);
    const double stddev = nn_option_number(self, options, "std", 1.0, 0.0, 1e12, line);
    // The reader's lower bound of 0.0 lets zero through, so zero is refused separately.
    if (stddev <= 0) throw JitThrow(std::string(self) + "(): option std must be positive", line);
    // The upper limit is 2^53 - 1, up to which every integer is exact in a double.
    const uint64_t seed = nn_option_integer(self, options, "seed", 42, 0, 9007199254740991ULL, line);
    Request r;
    r.requires_grad = nn_option_bool(self, options, "requires_grad", false, line);
    read_dtype_and_device(self, options, r, line);

    const uint64_t count = ag_numel(self, shape, line);
    ag_preflight_bytes(count * sizeof(double), self, line);
    // A fresh generator per call: the same seed always gives the same values.
    std::mt19937_64 generator(seed);
    std::vector<double> values(count);
    // Second value of the last accepted pair, used by the next element. For an odd count the final
    // spare is dropped: 3 elements take two pairs.
    double spare = 0.0;
    bool have_spare = false;
    for (uint64_t i = 0; i < count; ++i) {
        double z;
        if (have_spare) {
            z = spare;
            have_spare = false;
        } else {
            // Marsaglia's polar method: a pair per accepted point.
            double a, b, s;
            do {
                // The order of these two draws decides which value becomes a and which b, so
                // swapping them changes the numbers a seed gives.
                a = uniform_symmetric(generator);
                b = uniform_symmetric(generator);
                s = a * a + b * b;
            } while (s > 1.0 || s == 0.0);
            // The loop has excluded s = 0, where the logarithm and the division would break down,
            // and s above 1, where the root of a negative number would follow. With a = 0.5 and b
            // = -0.5, s is 0.5 and m about 1.665, so z is about -0.833 and spare about 0.833.
            const double m = std::sqrt(-2.0 * std::log(s) / s);
            z = b * m;
            spare = a * m;
            have_spare = true;
        }
        const double scaled = z * stddev;
        values[i] = scaled + mean;
    }
    Value t = ag_make_tensor(self, std::move(values), std::move(shape), r.requires_grad, TensorOp::leaf, {}, line,
                             r.dtype);
    return upload_if_asked(self, t, r.cuda, line);
}

}  // namespace ZevoStd
