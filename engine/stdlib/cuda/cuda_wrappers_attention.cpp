// Launch wrappers of the causal-attention forward and its three backward
// pipelines (float64 reference, fused warps, packed workspace).

#include <cmath>
#include <initializer_list>
#include <mutex>

#include "stdlib/cuda/cuda_driver.h"

namespace ZevoStd {

namespace {

// Stores the message and returns false, so a failed check is a single return statement. The driver
// methods pass last_error_ while they hold the mutex.
bool refuse(std::string& error, std::string_view text) {
    error.assign(text);
    return false;
}

// Joins without a separator, so each suffix passed in brings its own leading space.
std::string text(std::string_view prefix, std::string_view rest) {
    std::string message(prefix);
    message += rest;
    return message;
}

// Rows and element counts of one attention call; ok when all fit 32 bits.
struct AttentionSizes {
    // The key has as many elements as query, and the output as many as value. Two batches of 3
    // positions with d 4 and dv 5 give rows 6, query 24 and value 30.
    uint64_t rows = 0, query = 0, value = 0;
    bool ok = false;
};

AttentionSizes attention_sizes(uint32_t p, uint32_t t, uint32_t d, uint32_t dv, float scale) {
    AttentionSizes s;
    // A NaN scale would slip through the comparison with 0, so isfinite is tested as well. Each
    // early return leaves ok false, and the counts are then not to be used.
    if (p == 0 || t == 0 || d == 0 || dv == 0 || !std::isfinite(scale) || scale <= 0.0f) return s;
    s.rows = uint64_t{p} * t;
    // Stopping here keeps the next two products within 64 bits, as both factors then fit 32. With
    // p and t both 65536 the product is 4294967296, one more than UINT32_MAX, and the call is
    // refused.
    if (s.rows > UINT32_MAX) return s;
    s.query = s.rows * d;
    s.value = s.rows * dv;
    s.ok = s.query <= UINT32_MAX && s.value <= UINT32_MAX;
    return s;
}

// The gradients one backward call asks for, in checking order.
struct Requested {
    // Handle 0 stands for a gradient that was not asked for.
    uint64_t handle;
    bool need;
};

// Flags agree with handles, and each requested gradient is fresh (differs
// from every input) and distinct from the later requested ones.
bool check_gradients(std::string& error, std::string_view name, const Requested (&gradients)[3],
                     std::initializer_list<uint64_t> inputs, std::string_view flags_text, std::string_view fresh_text,
                     std::string_view alias_text) {
    // Works in both directions: a handle without its flag is refused just like a flag without a
    // handle. After this loop a nonzero handle and a set flag mean the same thing.
    for (const Requested& g : gradients) {
        if ((g.handle != 0) != g.need) return refuse(error, text(name, flags_text));
    }
    for (int i = 0; i < 3; ++i) {
        if (!gradients[i].need) continue;
        // Inputs are not compared with one another, so query, key and value may share one buffer;
        // what is refused is a gradient that would overwrite something the kernels read.
        for (uint64_t input : inputs) {
            if (gradients[i].handle == input) return refuse(error, text(name, fresh_text));
        }
        for (int j = i + 1; j < 3; ++j) {
            if (gradients[j].need && gradients[j].handle == gradients[i].handle) {
                return refuse(error, text(name, alias_text));
            }
        }
    }
    return true;
}

// One float32 range per buffer from element 0, labelled prefix(name);
// ranges not wanted are skipped.
struct Range {
    uint64_t handle;
    uint64_t count;
    // Points at the caller's local, which receives the device address.
    ZevoCudaDriver::CUdeviceptr* address;
    const char* name;
    // True by default, so inputs can leave it out and just the optional gradients name their flag.
    bool wanted = true;
};

// The caller must hold the driver's mutex, since this goes through a _locked method. It stops at
// the first range that does not resolve, and the label, such as prefix(query), tells which one it
// was.
bool resolve_ranges(ZevoCudaDriver& driver, std::string_view prefix, std::initializer_list<Range> ranges) {
    std::string label;
    for (const Range& r : ranges) {
        // A skipped range leaves its address as the caller set it. The callers start from 0, so
        // the kernel gets a null pointer next to a need flag of 0.
        if (!r.wanted) continue;
        label.assign(prefix);
        label += '(';
        label += r.name;
        label += ')';
        if (!driver.resolve_storage_range_locked(r.handle, 0, r.count, ZevoCudaDriver::TensorStorage::float32,
                                                 *r.address, label)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Runs the checks, resolves the handles to addresses, then launches one of three kernels that
// share a single argument list. The fast flag counts only together with warp: with warp false the
// reference kernel runs whatever fast says.
bool ZevoCudaDriver::causal_attention_f32(uint64_t query, uint64_t key, uint64_t value, uint64_t output,
                                          uint64_t saved_max, uint64_t saved_inv_sum, uint32_t batches,
                                          uint32_t sequence, uint32_t dimensions, uint32_t value_dimensions,
                                          float scale, bool save_statistics, bool warp, bool fast) {
    // Held until return, so the resolved addresses, last_error_ and the counters stay under one
    // lock through the launch.
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    const AttentionSizes s = attention_sizes(batches, sequence, dimensions, value_dimensions, scale);
    if (!s.ok) return refuse(last_error_, "causal_attention_f32 received invalid dimensions or scale");
    // Only the output has to be a buffer of its own; the three inputs may be the same one.
    if (output == query || output == key || output == value) {
        return refuse(last_error_, "causal_attention_f32 requires a fresh output allocation");
    }
    if (save_statistics) {
        // Also catches both handles left at 0, since those are equal too.
        if (saved_max == saved_inv_sum) return refuse(last_error_, "causal_attention_f32 requires distinct saved statistics");
        for (uint64_t h : {query, key, value, output}) {
            if (saved_max == h || saved_inv_sum == h) {
                return refuse(last_error_, "causal_attention_f32 saved statistics alias tensor storage");
            }
        }
    } else if (saved_max != 0 || saved_inv_sum != 0) {
        // Handles given without the flag are refused, so a caller cannot take buffers that were
        // left unwritten for saved statistics.
        return refuse(last_error_, "causal_attention_f32 received unused saved statistics");
    }
    constexpr TensorStorage f32 = TensorStorage::float32;
    // mx and inv stay 0 when no statistics are saved; the kernel is told so by save.
    CUdeviceptr q = 0, k = 0, v = 0, o = 0, mx = 0, inv = 0;
    if (!resolve_storage_range_locked(query, 0, s.query, f32, q, "causal_attention_f32(query)") ||
        !resolve_storage_range_locked(key, 0, s.query, f32, k, "causal_attention_f32(key)") ||
        !resolve_storage_range_locked(value, 0, s.value, f32, v, "causal_attention_f32(value)") ||
        !resolve_storage_range_locked(output, 0, s.value, f32, o, "causal_attention_f32(output)")) {
        return false;
    }
    // Each statistic has one float32 per row, not per element: 2 batches of 3 positions need 6 in
    // each buffer.
    if (save_statistics &&
        (!resolve_storage_range_locked(saved_max, 0, s.rows, f32, mx, "causal_attention_f32(saved_max)") ||
         !resolve_storage_range_locked(saved_inv_sum, 0, s.rows, f32, inv, "causal_attention_f32(saved_inv_sum)"))) {
        return false;
    }
    // The cast loses nothing, because attention_sizes refused more than UINT32_MAX rows.
    uint32_t rows = static_cast<uint32_t>(s.rows);
    // Widened from bool to a 32-bit word because the launch reads arguments through their
    // addresses, with the size the kernel declares.
    uint32_t save = save_statistics ? 1 : 0;
    // Holds pointers to the arguments, not the values, so the locals must live until the launch
    // call. Order and types have to match the signature of each of the three kernels; a change
    // here has to be made in all of them.
    void* parameters[] = {&q, &k, &v, &o, &mx, &inv, &rows, &sequence, &dimensions, &value_dimensions, &scale, &save};
    if (!warp) {
        return launch_1d_locked(kernel_locked(CudaKernel::causal_attention_f32), parameters, rows,
                                "cuLaunchKernel(causal_attention_f32)", KernelKind::reference_attention);
    }
    if (!fast) {
        return launch_warp_rows_locked(kernel_locked(CudaKernel::causal_attention_warp_f32), parameters, rows,
                                       "cuLaunchKernel(causal_attention_warp_f32)", KernelKind::warp_attention);
    }
    if (!launch_warp_rows_locked(kernel_locked(CudaKernel::causal_attention_warp_fast_f32), parameters, rows,
                                 "cuLaunchKernel(causal_attention_warp_fast_f32)", KernelKind::warp_attention)) {
        return false;
    }
    // The fast kernel is launched under the same kind as the plain warp kernel, so this extra
    // counter is what tells them apart. It is reached only after a successful launch.
    stats_.increment(stats_.fast_attention_forward_launches);
    return true;
}

// Covers the requested gradients with a single launch and leaves it to the kernel to skip the
// others by their flags. It reads the output and both saved statistics of the forward pass, so
// that pass must have run with save_statistics.
bool ZevoCudaDriver::causal_attention_backward_f32(uint64_t query, uint64_t key, uint64_t value, uint64_t output,
                                                   uint64_t gradient_output, uint64_t saved_max,
                                                   uint64_t saved_inv_sum, uint64_t gradient_query,
                                                   uint64_t gradient_key, uint64_t gradient_value, uint32_t batches,
                                                   uint32_t sequence, uint32_t dimensions,
                                                   uint32_t value_dimensions, float scale, bool need_query,
                                                   bool need_key, bool need_value) {
    constexpr std::string_view kName = "causal_attention_backward_f32";
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    const AttentionSizes s = attention_sizes(batches, sequence, dimensions, value_dimensions, scale);
    // A call that asks for no gradient is refused with the same message as bad sizes.
    if (!s.ok || !(need_query || need_key || need_value)) {
        return refuse(last_error_, text(kName, " received invalid dimensions or scale"));
    }
    const Requested gradients[3] = {{gradient_query, need_query}, {gradient_key, need_key}, {gradient_value, need_value}};
    if (!check_gradients(last_error_, kName, gradients,
                         {query, key, value, output, gradient_output, saved_max, saved_inv_sum},
                         " handle/gradient flags disagree", " requires fresh gradient outputs",
                         " gradient outputs alias")) {
        return false;
    }
    CUdeviceptr q = 0, k = 0, v = 0, o = 0, dy = 0, mx = 0, inv = 0, dq = 0, dk = 0, dv = 0;
    if (!resolve_ranges(*this, "causal_attention_backward_f32",
                        {{query, s.query, &q, "query"},
                         {key, s.query, &k, "key"},
                         {value, s.value, &v, "value"},
                         {output, s.value, &o, "output"},
                         {gradient_output, s.value, &dy, "gradient_output"},
                         {saved_max, s.rows, &mx, "saved_max"},
                         {saved_inv_sum, s.rows, &inv, "saved_inv_sum"},
                         {gradient_query, s.query, &dq, "gradient_query", need_query},
                         {gradient_key, s.query, &dk, "gradient_key", need_key},
                         {gradient_value, s.value, &dv, "gradient_value", need_value}})) {
        return false;
    }
    // One 32-bit word per flag, for the same reason as save in the forward pass.
    uint32_t nq = need_query, nk = need_key, nv = need_value;
    void* parameters[] = {&q,  &k,  &v,       &o,        &dy,         &mx,    &inv, &dq, &dk,
                          &dv, &batches, &sequence, &dimensions, &value_dimensions, &scale, &nq,  &nk, &nv};
    // The launch count is batches, not rows as in the forward pass: 2 batches of 3 positions give
    // 2 work items, each answering for a whole sequence.
    return launch_1d_locked(kernel_locked(CudaKernel::causal_attention_backward_f32), parameters, batches,
                            "cuLaunchKernel(causal_attention_backward_f32)", KernelKind::reference_attention);
}

// Splits the work into up to two launches, first the query gradient, then key and value together.
// If the second fails, the first has already been issued, so after a false return none of the
// gradient buffers can be relied on.
bool ZevoCudaDriver::causal_attention_fused_backward_f32(uint64_t query, uint64_t key, uint64_t value,
                                                         uint64_t output, uint64_t gradient_output,
                                                         uint64_t saved_max, uint64_t saved_inv_sum,
                                                         uint64_t gradient_query, uint64_t gradient_key,
                                                         uint64_t gradient_value, uint32_t batches, uint32_t sequence,
                                                         uint32_t dimensions, uint32_t value_dimensions, float scale,
                                                         bool need_query, bool need_key, bool need_value) {
    constexpr std::string_view kName = "causal_attention_fused_backward_f32";
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    // Rounds up to tiles of 32 columns, the width of a warp: 64 gives 2 and 70 gives 3. Testing
    // the remainder avoids adding 31 first, which could wrap for a very large value.
    uint32_t j_tiles = dimensions / 32 + (dimensions % 32 != 0);
    uint32_t i_tiles = need_value ? value_dimensions / 32 + (value_dimensions % 32 != 0) : 0;
    // Key and value share one launch but differ in width, so the wider one sets the tile count.
    // With dimensions 64 and value_dimensions 100 the value needs 4 tiles and the key 2, so both
    // together use 4; the key alone uses 2.
    if (need_key) i_tiles = std::max(i_tiles, j_tiles);
    const AttentionSizes s = attention_sizes(batches, sequence, dimensions, value_dimensions, scale);
    bool valid = s.ok && (need_query || need_key || need_value);
    // Computed in 64 bits here because the warp counts below are 32-bit products, which would
    // otherwise wrap unnoticed.
    if (valid && need_query && s.rows * j_tiles > UINT32_MAX) valid = false;
    if (valid && (need_key || need_value) && (i_tiles == 0 || s.rows * i_tiles > UINT32_MAX)) valid = false;
    if (!valid) return refuse(last_error_, text(kName, " received invalid arguments"));
    const Requested gradients[3] = {{gradient_query, need_query}, {gradient_key, need_key}, {gradient_value, need_value}};
    if (!check_gradients(last_error_, kName, gradients,
                         {query, key, value, output, gradient_output, saved_max, saved_inv_sum},
                         " handle/gradient flags disagree", " requires fresh gradient outputs",
                         " gradient outputs alias")) {
        return false;
    }
    CUdeviceptr q = 0, k = 0, v = 0, o = 0, dy = 0, mx = 0, inv = 0, dq = 0, dk = 0, dv = 0;
    // Range errors carry this shorter prefix, as in causal_attention_fused(query), while the
    // argument errors above carry kName.
    if (!resolve_ranges(*this, "causal_attention_fused",
                        {{query, s.query, &q, "query"},
                         {key, s.query, &k, "key"},
                         {value, s.value, &v, "value"},
                         {output, s.value, &o, "output"},
                         {gradient_output, s.value, &dy, "gradient_output"},
                         {saved_max, s.rows, &mx, "saved_max"},
                         {saved_inv_sum, s.rows, &inv, "saved_inv_sum"},
                         {gradient_query, s.query, &dq, "gradient_query", need_query},
                         {gradient_key, s.query, &dk, "gradient_key", need_key},
                         {gradient_value, s.value, &dv, "gradient_value", need_value}})) {
        return false;
    }
    uint32_t rows = static_cast<uint32_t>(s.rows);
    if (need_query) {
        // One warp for each pair of row and tile: 6 rows with 70 dimensions make 6 * 3 = 18 warps.
        uint32_t warps = rows * j_tiles;
        void* parameters[] = {&q,    &k,        &v,          &o,
                              &dy,   &mx,       &inv,        &dq,
                              &warps, &rows,    &sequence,   &dimensions,
                              &value_dimensions, &scale, &j_tiles};
        if (!launch_warp_rows_locked(kernel_locked(CudaKernel::causal_attention_fused_query_backward_f32), parameters,
                                     warps, "cuLaunchKernel(causal_attention_fused_query_backward_f32)",
                                     KernelKind::fused_attention)) {
            return false;
        }
    }
    if (need_key || need_value) {
        uint32_t warps = rows * i_tiles;
        // One of dk and dv may be 0 in this shared launch, so the kernel needs both flags to know
        // which gradient to write.
        uint32_t nk = need_key, nv = need_value;
        void* parameters[] = {&q,  &k,    &v,    &o,        &dy,         &mx,
                              &inv, &dk,  &dv,   &warps,    &rows,       &sequence,
                              &dimensions, &value_dimensions, &scale, &i_tiles, &nk, &nv};
        if (!launch_warp_rows_locked(kernel_locked(CudaKernel::causal_attention_fused_key_value_backward_f32),
                                     parameters, warps,
                                     "cuLaunchKernel(causal_attention_fused_key_value_backward_f32)",
                                     KernelKind::fused_attention)) {
            return false;
        }
    }
    return true;
}

// Works in stages over a workspace that holds one float32 per batch and causal pair. It takes no
// saved statistics: the first stage derives the probabilities again from query and key. A later
// stage can fail after earlier ones were issued, so on false the gradients and the workspace are
// not to be used.
bool ZevoCudaDriver::causal_attention_parallel_backward_f32(uint64_t query, uint64_t key, uint64_t value,
                                                            uint64_t output, uint64_t gradient_output,
                                                            uint64_t workspace, uint64_t gradient_query,
                                                            uint64_t gradient_key, uint64_t gradient_value,
                                                            uint32_t batches, uint32_t sequence, uint32_t dimensions,
                                                            uint32_t value_dimensions, float scale, bool need_query,
                                                            bool need_key, bool need_value) {
    constexpr std::string_view kName = "causal_attention_parallel_backward_f32";
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    const AttentionSizes s = attention_sizes(batches, sequence, dimensions, value_dimensions, scale);
    // Counts the pairs of a position with itself and each earlier one: a sequence of 4 has 4 * 5 /
    // 2 = 10, and 2 batches need a workspace of 20 elements. The product fits 64 bits for every
    // 32-bit sequence.
    const uint64_t pairs = uint64_t{sequence} * (uint64_t{sequence} + 1) / 2;
    const uint64_t work = pairs * batches;  // only used once pairs is known to fit 32 bits
    if (!s.ok || !(need_query || need_key || need_value) || pairs > UINT32_MAX || work > UINT32_MAX) {
        return refuse(last_error_, text(kName, " received invalid arguments"));
    }
    const Requested gradients[3] = {{gradient_query, need_query}, {gradient_key, need_key}, {gradient_value, need_value}};
    if (workspace == 0) return refuse(last_error_, text(kName, " handle/gradient flags disagree"));
    // check_gradients makes this test again; doing it here as well reports a flag mismatch before
    // any aliasing.
    for (const Requested& g : gradients) {
        if ((g.handle != 0) != g.need) return refuse(last_error_, text(kName, " handle/gradient flags disagree"));
    }
    // The workspace is written, so it may not be one of the inputs. It is not in the list given to
    // check_gradients, which is why it is compared here and with the gradients just below.
    for (uint64_t h : {query, key, value, output, gradient_output}) {
        if (workspace == h) return refuse(last_error_, text(kName, " requires fresh work/output buffers"));
    }
    for (const Requested& g : gradients) {
        if (g.need && g.handle == workspace) return refuse(last_error_, text(kName, " output buffers alias"));
    }
    if (!check_gradients(last_error_, kName, gradients, {query, key, value, output, gradient_output},
                         " handle/gradient flags disagree", " requires fresh work/output buffers",
                         " output buffers alias")) {
        return false;
    }
    CUdeviceptr q = 0, k = 0, v = 0, o = 0, dy = 0, ws = 0, dq = 0, dk = 0, dv = 0;
    if (!resolve_ranges(*this, "causal_attention_parallel",
                        {{query, s.query, &q, "query"},
                         {key, s.query, &k, "key"},
                         {value, s.value, &v, "value"},
                         {output, s.value, &o, "output"},
                         {gradient_output, s.value, &dy, "gradient_output"},
                         {workspace, work, &ws, "workspace"},
                         {gradient_query, s.query, &dq, "gradient_query", need_query},
                         {gradient_key, s.query, &dk, "gradient_key", need_key},
                         {gradient_value, s.value, &dv, "gradient_value", need_value}})) {
        return false;
    }
    uint32_t rows = static_cast<uint32_t>(s.rows);
    uint32_t per_batch = static_cast<uint32_t>(pairs);
    {
        // Unconditional, since each gradient stage that follows reads the workspace this launch
        // fills.
        void* parameters[] = {&q, &k, &ws, &rows, &sequence, &dimensions, &scale, &per_batch};
        if (!launch_warp_rows_locked(kernel_locked(CudaKernel::causal_attention_probabilities_f32), parameters, rows,
                                     "cuLaunchKernel(causal_attention_probabilities_f32)",
                                     KernelKind::parallel_attention)) {
            return false;
        }
    }
    // Has to run before the score stage, which writes over the probabilities this launch reads.
    if (need_value) {
        // One work item per element of the value gradient; attention_sizes has made sure the count
        // fits.
        uint32_t count = static_cast<uint32_t>(s.value);
        void* parameters[] = {&ws, &dy, &dv, &count, &sequence, &value_dimensions, &per_batch};
        if (!launch_1d_locked(kernel_locked(CudaKernel::causal_attention_value_backward_f32), parameters, count,
                              "cuLaunchKernel(causal_attention_value_backward_f32)", KernelKind::parallel_attention)) {
            return false;
        }
    }
    // The value gradient needs the probabilities alone, so the score stage is skipped when nothing
    // else was asked for.
    if (!need_query && !need_key) return true;
    {
        // The workspace is passed twice, as source and as destination: the probabilities are
        // replaced in place, which saves a second buffer of the same size.
        void* parameters[] = {&v, &o, &dy, &ws, &ws, &rows, &sequence, &value_dimensions, &scale, &per_batch};
        if (!launch_1d_locked(kernel_locked(CudaKernel::causal_attention_score_backward_f32), parameters, rows,
                              "cuLaunchKernel(causal_attention_score_backward_f32)", KernelKind::parallel_attention)) {
            return false;
        }
    }
    // Serves both launches below, as the query and key gradients have the same number of elements.
    uint32_t count = static_cast<uint32_t>(s.query);
    if (need_query) {
        // The query gradient is built from the key and the scores now in the workspace, so the
        // query itself is not passed.
        void* parameters[] = {&k, &ws, &dq, &count, &sequence, &dimensions, &per_batch};
        if (!launch_1d_locked(kernel_locked(CudaKernel::causal_attention_query_backward_f32), parameters, count,
                              "cuLaunchKernel(causal_attention_query_backward_f32)", KernelKind::parallel_attention)) {
            return false;
        }
    }
    if (need_key) {
        // The counterpart of the query launch: q takes the place of k and dk that of dq, while the
        // sizes stay the same.
        void* parameters[] = {&q, &ws, &dk, &count, &sequence, &dimensions, &per_batch};
        if (!launch_1d_locked(kernel_locked(CudaKernel::causal_attention_key_backward_f32), parameters, count,
                              "cuLaunchKernel(causal_attention_key_backward_f32)", KernelKind::parallel_attention)) {
            return false;
        }
    }
    return true;
}

}  // namespace ZevoStd
