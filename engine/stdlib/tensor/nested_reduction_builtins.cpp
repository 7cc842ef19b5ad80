// Reductions and normalisation of nested-array tensors over all leaves at
// once (no axes): sum, mean, population variance and deviation, extremes
// and their flat positions, z-scores, softmax and clipping. Leaves must be
// numbers; they are visited depth-first in element order, and every sum is
// a plain accumulation in that order.

#include <cmath>
#include <cstdint>
#include <string>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/tensor/nested_tensor.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Computes whole-tensor statistics with recursive walks that carry their running state by
// reference through every nesting level, a bare number counting as a single leaf. Variance,
// z-score and softmax take several passes over the same input, because a later pass needs a
// finished result of an earlier one: the mean before the squared differences, the largest leaf
// before the exponentials. Functions that return a tensor finish with build_like, which applies a
// per-leaf function and never writes to the input. When no leaf is found, the sum is 0, the other
// scalar results are nil, and z-score and softmax return the bare nesting.
[[noreturn, gnu::cold]] void bad_leaf(const char* name, int line) {
    throw JitThrow(std::string(name) + "(): tensor leaves must be numbers", line);
}

// The elements of an array node of a walk, after the depth check.
const ArrayElements& walk_array(const char* name, const Value& v, int level, int line) {
    // The type test comes before the depth test, so a string nested too deep is reported as a bad
    // leaf. Callers handle numbers first, so a number sitting just below the deepest allowed array
    // is still accepted.
    if (!v.is_arr()) bad_leaf(name, line);
    tensor_check_depth(name, level, line);
    return v.as_array()->elements;
}

// The caller sets sum and count to zero, and the recursion adds to both in place: [[1, 2], [3]]
// leaves sum 6 and count 3. The count is what tells an empty tensor from one whose leaves add up
// to 0.
void tensor_sum_count_into(const char* name, const Value& v, double& sum, std::uint64_t& count, int line,
                           int level = 0) {
    if (v.is_num()) {
        sum = v.as_num() + sum;
        ++count;
        return;
    }
    for (const Value& e : walk_array(name, v, level, line)) tensor_sum_count_into(name, e, sum, count, line, level + 1);
}

// The mean must already be final, so this is always a second pass. For leaves 1, 2, 3 with mean 2
// it adds 1 + 0 + 1 = 2; dividing by the count is left to the caller.
void tensor_squared_diff_sum_into(const char* name, const Value& v, double mean, double& sum, int line,
                                  int level = 0) {
    if (v.is_num()) {
        const double d = v.as_num() - mean;
        sum = d * d + sum;
        return;
    }
    for (const Value& e : walk_array(name, v, level, line)) tensor_squared_diff_sum_into(name, e, mean, sum, line, level + 1);
}

// The first leaf is taken; later ones replace it only when strictly
// smaller (minimum) or larger, so a NaN never replaces anything.
inline bool replaces(bool minimum, double x, double best) { return minimum ? x < best : x > best; }

// found separates "no leaf yet" from a best of 0.0. A NaN that comes first is taken and then
// stays, since no comparison with it is true: [NaN, 1] gives NaN, while [1, NaN] gives 1.
void tensor_min_max_into(const char* name, const Value& v, bool minimum, bool& found, double& best, int line,
                         int level = 0) {
    if (v.is_num()) {
        const double x = v.as_num();
        if (!found || replaces(minimum, x, best)) best = x;
        found = true;
        return;
    }
    for (const Value& e : walk_array(name, v, level, line))
        tensor_min_max_into(name, e, minimum, found, best, line, level + 1);
}

// State of a position search, shared by all levels of one walk. position is the number of leaves
// already visited, and so the flat index of the next one; best and best_position mean something
// only once found is true.
struct ArgBest {
    bool found = false;
    double best = 0.0;
    std::uint64_t best_position = 0;
    std::uint64_t position = 0;
};

void tensor_arg_min_max_into(const char* name, const Value& v, bool minimum, ArgBest& state, int line,
                             int level = 0) {
    if (v.is_num()) {
        const double x = v.as_num();
        // The strict comparison keeps the earliest of equal leaves: the minimum of [[3, 1], [1,
        // 5]] is at position 1, not 2.
        if (!state.found || replaces(minimum, x, state.best)) {
            state.best = x;
            state.best_position = state.position;
        }
        state.found = true;
        // Advances for every leaf, replaced or not, and is never reset per array, which makes the
        // position flat across the whole nesting.
        ++state.position;
        return;
    }
    for (const Value& e : walk_array(name, v, level, line)) tensor_arg_min_max_into(name, e, minimum, state, line, level + 1);
}

// First softmax pass: finds the shift and, on the way, rejects bad leaves and excessive depth
// before anything is built.
void tensor_softmax_scan(const Value& v, bool& found, double& max, int line, int level = 0) {
    if (v.is_num()) {
        const double x = v.as_num();
        if (!found || x > max) max = x;
        found = true;
        return;
    }
    for (const Value& e : walk_array("tensor_softmax", v, level, line)) tensor_softmax_scan(e, found, max, line, level + 1);
}

void tensor_softmax_sum(const Value& v, double max, double& sum, int line, int level = 0) {
    if (v.is_num()) {
        sum = std::exp(v.as_num() - max) + sum;
        return;
    }
    for (const Value& e : walk_array("tensor_softmax", v, level, line)) tensor_softmax_sum(e, max, sum, line, level + 1);
}

// The builders run after a walk that has checked every leaf and the depth,
// and keep the nesting with new arrays at every level.
template <class Leaf>
Value build_like(const char* name, const Value& v, const Leaf& leaf, int line, int level = 0) {
    // A tensor that is just a number comes back as a number, not wrapped in an array.
    if (v.is_num()) return Value::number(leaf(v.as_num()));
    const auto& elements = walk_array(name, v, level, line);
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(elements.size());
    for (const Value& e : elements) out->elements.push_back(build_like(name, e, leaf, line, level + 1));
    return Value::object(out);
}

// max and sum must come from the two earlier passes over the same v; with another shift the
// results would no longer add up to 1.
Value tensor_softmax_build(const Value& v, double max, double sum, int line) {
    return build_like("tensor_softmax", v, [&](double x) { return std::exp(x - max) / sum; }, line);
}

Value tensor_zscore_build(const Value& v, double mean, double deviation, int line) {
    // Equal leaves have deviation 0 and would give 0 / 0, so each becomes 0 instead. Otherwise,
    // leaves 1 and 3 (mean 2, deviation 1) become -1 and 1.
    return build_like("tensor_zscore", v, [&](double x) { return deviation == 0.0 ? 0.0 : (x - mean) / deviation; },
                      line);
}

// A NaN bound clamps from one side only; a NaN leaf stays NaN.
Value tensor_clip_value(const Value& v, double min, double max, int line) {
    // No walk comes before this one, so the checks in walk_array are what reject bad leaves here,
    // possibly after part of the result has been built. With bounds 0 and 10, -3 becomes 0 and 12
    // becomes 10.
    return build_like("tensor_clip", v, [&](double x) {
        const double t = min > x ? min : x;
        return max < t ? max : t;
    }, line);
}

// Mean and population variance of the leaves of v; false when it has none.
bool mean_and_variance(const char* name, const Value& v, double& mean, double& variance, int line) {
    double sum = 0.0;
    std::uint64_t count = 0;
    tensor_sum_count_into(name, v, sum, count, line);
    // Leaves mean and variance untouched, so callers must test the result before using them.
    if (count == 0) return false;
    mean = sum / static_cast<double>(count);
    double squares = 0.0;
    tensor_squared_diff_sum_into(name, v, mean, squares, line);
    // Divides by the full count, not count - 1: leaves 1 and 3 have squares 2 and variance 1.
    variance = squares / static_cast<double>(count);
    return true;
}

Value b_tensor_sum(const char* self, const Value* args, int, int line) {
    double sum = 0.0;
    std::uint64_t count = 0;
    tensor_sum_count_into(self, args[0], sum, count, line);
    return Value::number(sum);
}

Value b_tensor_mean(const char* self, const Value* args, int, int line) {
    double sum = 0.0;
    std::uint64_t count = 0;
    tensor_sum_count_into(self, args[0], sum, count, line);
    // Avoids 0 / 0, which would hand the script a NaN instead of nil.
    if (count == 0) return Value::nil();
    return Value::number(sum / static_cast<double>(count));
}

Value b_tensor_variance(const char* self, const Value* args, int argc, int line) {
    // Checks argc itself, which also covers b_tensor_std, as that passes its own argc through.
    need_args(self, argc, 1, 1, line);
    double mean = 0.0;
    double variance = 0.0;
    if (!mean_and_variance(self, args[0], mean, variance, line)) return Value::nil();
    return Value::number(variance);
}

// The variance's own checks and messages, then its square root.
Value b_tensor_std(const char*, const Value* args, int argc, int line) {
    const Value variance = b_tensor_variance("tensor_variance", args, argc, line);
    if (variance.is_nil()) return variance;
    // The variance is a sum of squares over a positive count, so the root never sees a negative
    // number; a NaN passes through.
    return Value::number(std::sqrt(variance.as_num()));
}

Value extreme(const char* name, const Value* args, int argc, bool minimum, int line) {
    need_args(name, argc, 1, 1, line);
    bool found = false;
    double best = 0.0;
    tensor_min_max_into(name, args[0], minimum, found, best, line);
    return found ? Value::number(best) : Value::nil();
}

Value extreme_position(const char* name, const Value* args, int argc, bool minimum, int line) {
    need_args(name, argc, 1, 1, line);
    ArgBest state;
    tensor_arg_min_max_into(name, args[0], minimum, state, line);
    // The conversion to double is exact for positions up to 2^53.
    return state.found ? Value::number(static_cast<double>(state.best_position)) : Value::nil();
}

Value b_tensor_min(const char* self, const Value* args, int argc, int line) { return extreme(self, args, argc, true, line); }
Value b_tensor_max(const char* self, const Value* args, int argc, int line) { return extreme(self, args, argc, false, line); }

Value b_tensor_argmin(const char* self, const Value* args, int argc, int line) {
    return extreme_position(self, args, argc, true, line);
}

Value b_tensor_argmax(const char* self, const Value* args, int argc, int line) {
    return extreme_position(self, args, argc, false, line);
}

Value b_tensor_zscore(const char* self, const Value* args, int, int line) {
    double mean = 0.0;
    double variance = 0.0;
    // No leaves means there are only arrays to copy: [[], []] yields a new [[], []].
    if (!mean_and_variance(self, args[0], mean, variance, line)) return tensor_empty_array_like(args[0]);
    return tensor_zscore_build(args[0], mean, std::sqrt(variance), line);
}

// Shifted by the largest leaf so no exponential overflows.
Value b_tensor_softmax(const char*, const Value* args, int, int line) {
    // The three passes must run in this order, each using what the one before it found. A NaN leaf
    // after the first may be skipped by the scan, but it makes the sum NaN and with it every
    // result.
    bool found = false;
    double max = 0.0;
    tensor_softmax_scan(args[0], found, max, line);
    if (!found) return tensor_empty_array_like(args[0]);
    double sum = 0.0;
    tensor_softmax_sum(args[0], max, sum, line);
    return tensor_softmax_build(args[0], max, sum, line);
}

Value b_tensor_clip(const char* self, const Value* args, int, int line) {
    const double min = need_num(self, args[1], 1, line);
    const double max = need_num(self, args[2], 2, line);
    // Equal bounds are allowed and a NaN bound passes, since comparing with it is false.
    if (min > max) throw JitThrow(std::string(self) + "(): min must be <= max", line);
    return tensor_clip_value(args[0], min, max, line);
}

// The entries without the pair of numbers are the ones whose functions call need_args themselves.
// Of the rest, all but tensor_std read args without looking at argc.
constexpr BuiltinEntry kEntries[] = {
    named<"tensor_sum", b_tensor_sum, 1, 1>("tensor_sum(tensor)",
        "Returns the sum of numeric tensor leaves."),
    named<"tensor_mean", b_tensor_mean, 1, 1>("tensor_mean(tensor)",
        "Returns the mean of numeric tensor leaves, or nil for an empty tensor."),
    named<"tensor_variance", b_tensor_variance>("tensor_variance(tensor)",
        "Returns the population variance of numeric tensor leaves, or nil for an empty tensor."),
    named<"tensor_std", b_tensor_std, 1, 1>("tensor_std(tensor)",
        "Returns the population standard deviation of numeric tensor leaves, or nil for an empty tensor."),
    named<"tensor_min", b_tensor_min>("tensor_min(tensor)",
        "Returns the smallest numeric tensor leaf, or nil for an empty tensor."),
    named<"tensor_max", b_tensor_max>("tensor_max(tensor)",
        "Returns the largest numeric tensor leaf, or nil for an empty tensor."),
    named<"tensor_argmin", b_tensor_argmin>("tensor_argmin(tensor)",
        "Returns the flat position of the first smallest tensor leaf."),
    named<"tensor_argmax", b_tensor_argmax>("tensor_argmax(tensor)",
        "Returns the flat position of the first largest tensor leaf."),
    named<"tensor_zscore", b_tensor_zscore, 1, 1>("tensor_zscore(tensor)",
        "Returns a tensor of z-scores over all leaves."),
    named<"tensor_softmax", b_tensor_softmax, 1, 1>("tensor_softmax(tensor)",
        "Returns a tensor of softmax probabilities over all leaves."),
    named<"tensor_clip", b_tensor_clip, 3, 3>("tensor_clip(tensor, min, max)",
        "Limits every numeric tensor leaf to a range."),
};

}  // namespace

// The span points into a constexpr array with static storage, so it stays valid for the whole run.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> nested_reduction_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
