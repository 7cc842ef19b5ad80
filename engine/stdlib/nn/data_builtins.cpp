// Preparing plain script data for the networks: one-hot target rows,
// per-feature standardization, and a seeded train/test split.

#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/number_casts.h"
#include "stdlib/nn/forward_pass.h"
#include "stdlib/nn/mlp_model.h"
#include "stdlib/nn/nn_builtins.h"
#include "stdlib/nn/nn_errors.h"
#include "stdlib/nn/option_readers.h"
#include "stdlib/nn/seeded_random.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The handlers index args without checking argc for required arguments, so the first number must
// cover what they read. Only nn_split has a range, because its options may be left out.
constexpr BuiltinEntry kEntries[] = {
    named<"nn_one_hot", b_nn_one_hot, 2, 2>("nn_one_hot(labels, class_count)",
        "Turns class labels into one-hot rows."),
    named<"nn_fit_standardizer", b_nn_fit_standardizer, 1, 1>("nn_fit_standardizer(inputs)",
        "Computes per-column means and deviations of input rows."),
    named<"nn_standardize", b_nn_standardize, 2, 2>("nn_standardize(inputs, standardizer)",
        "Scales inputs with a fitted standardizer."),
    named<"nn_split", b_nn_split, 2, 3>("nn_split(inputs, targets, [options])",
        "Splits inputs and targets into training and test sets."),
};

constexpr const char* kStandardizerFormat = "zevo.nn.standardizer.v1";
// The cap counts labels times classes and is tested by division, so the product cannot overflow.
// With 500000 classes, 20 labels pass because 10000000 / 20 is 500000, while 21 labels give 476190
// and are refused.
constexpr std::uint64_t kMaxOneHotValues = 10000000;

// A whole number in [low, high], as an index.
bool whole_in(double d, double low, double high) noexcept { return d >= low && d <= high && std::floor(d) == d; }

// Expects a value that whole_in has already accepted with a low bound of at least 0; a negative
// number would turn into a huge index.
std::size_t to_index(double whole) noexcept { return static_cast<std::size_t>(trunc_to_i64(whole)); }

Value rows_value(const std::vector<std::vector<double>>& rows) {
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(rows.size());
    for (const std::vector<double>& row : rows) out->elements.push_back(nn_vector_value(row));
    return Value::object(out);
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> nn_data_builtin_entries() noexcept { return kEntries; }

// With 3 classes the labels [2, 0] become [[0, 0, 1], [1, 0, 0]]. An empty label array skips the
// size check, which would divide by zero, and yields an empty array.
Value b_nn_one_hot(const char* self, const Value* args, int, int line) {
    const ArrayElements& labels = need_arr(self, args[0], 0, line)->elements;
    const double classes = need_num(self, args[1], 1, line);
    if (!whole_in(classes, 2, 1000000)) nn_fail(self, "class_count must be an integer from 2 to 1000000", line);
    const std::size_t k = to_index(classes);
    // Bounded before anything is built or any label is looked at.
    if (!labels.empty() && kMaxOneHotValues / labels.size() < k)
        nn_fail(self, "output exceeds the 10000000 element safety limit", line);
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Must come before as_num, since an element may be something other than a number; the
        // message also names the offending position.
        if (!nn_is_finite_number(labels[i])) nn_fail(self, "labels[" + std::to_string(i) + "] must be a finite number", line);
        const double label = labels[i].as_num();
        if (!whole_in(label, 0, classes - 1)) nn_fail(self, "labels must be valid zero-based class indexes", line);
        GCArray* row = GC::allocate<GCArray>();
        row->elements.assign(k, Value::number(0));
        row->elements[to_index(label)] = Value::number(1);
        out->elements.push_back(Value::object(row));
    }
    return Value::object(out);
}

// Works in two passes, because the squared deviations need the finished means. A column holding 2
// and 6 has mean 4, squared deviations 4 + 4 = 8, and scale sqrt(8 / 2) = 2.
Value b_nn_fit_standardizer(const char* self, const Value* args, int, int line) {
    const Value& inputs = args[0];
    if (!inputs.is_arr() || inputs.as_array()->elements.empty())
        nn_fail(self, "inputs must be a non-empty matrix", line);
    // The first row decides the feature count f, which is then handed to nn_parse_inputs as the
    // width for the whole matrix.
    const Value& first = inputs.as_array()->elements[0];
    if (!first.is_arr() || first.as_array()->elements.empty())
        nn_fail(self, "inputs must contain non-empty feature rows", line);
    const std::size_t f = first.as_array()->elements.size();
    bool single = false;
    const std::vector<std::vector<double>> rows = nn_parse_inputs(self, inputs, f, single, false, line);
    // At least 1, since empty input was refused above, so the divisions by n are defined.
    const double n = static_cast<double>(rows.size());
    std::vector<double> mean(f, 0.0), scale(f, 0.0);
    for (const std::vector<double>& row : rows)
        for (std::size_t j = 0; j < f; ++j) mean[j] = mean[j] + row[j];
    for (double& m : mean) m = m / n;
    for (const std::vector<double>& row : rows) {
        for (std::size_t j = 0; j < f; ++j) {
            const double d = row[j] - mean[j];
            scale[j] = scale[j] + d * d;
        }
    }
    // Population spread; a constant feature is shifted but not scaled.
    for (double& s : scale) {
        s = std::sqrt(s / n);
        // Besides avoiding division by almost nothing, this keeps the stored scale above 0, which
        // b_nn_standardize demands.
        if (s < 1e-12) s = 1.0;
    }
    // b_nn_standardize reads back format, mean and scale, so those keys and the format string must
    // stay in step with it. It does not consult samples or features.
    GCDict* out = GC::allocate<GCDict>();
    out->entries.emplace("format", Value::string(kStandardizerFormat));
    out->entries.emplace("mean", nn_vector_value(mean));
    out->entries.emplace("scale", nn_vector_value(scale));
    out->entries.emplace("samples", Value::number(n));
    out->entries.emplace("features", Value::number(static_cast<double>(f)));
    return Value::object(out);
}

// Applies (value - mean) / scale per column. With mean 4 and scale 2, an input of 6 becomes 1.
Value b_nn_standardize(const char* self, const Value* args, int, int line) {
    const GCDict* s = need_dict(self, args[1], 1, line);
    // A dictionary without a format entry is accepted, so a script can build one by hand; an entry
    // that is present must match exactly.
    if (const Value* format = nn_dict_get(s, "format");
        format && !(format->is_str() && format->as_string()->str == kStandardizerFormat))
        nn_fail(self, "unsupported standardizer format", line);
    const Value* mean_value = nn_dict_get(s, "mean");
    const Value* scale_value = nn_dict_get(s, "scale");
    if (!mean_value || !scale_value || !mean_value->is_arr() || mean_value->as_array()->elements.empty())
        nn_fail(self, "standardizer requires non-empty mean and scale arrays", line);
    // The length of mean sets the feature count that both scale and the input rows are parsed
    // against.
    const std::size_t f = mean_value->as_array()->elements.size();
    const std::vector<double> mean = nn_parse_vector(self, *mean_value, "standardizer.mean", f, line);
    const std::vector<double> scale = nn_parse_vector(self, *scale_value, "standardizer.scale", f, line);
    // Written as a negated comparison so that NaN would be refused along with zero and negative
    // values.
    for (double v : scale)
        if (!(v > 0)) nn_fail(self, "standardizer scales must be positive", line);
    bool single = false;
    std::vector<std::vector<double>> rows = nn_parse_inputs(self, args[0], f, single, true, line);
    for (std::vector<double>& row : rows)
        for (std::size_t j = 0; j < f; ++j) row[j] = (row[j] - mean[j]) / scale[j];
    // A lone sample goes back as a plain vector instead of a matrix with one row.
    if (single) return nn_vector_value(rows[0]);
    return rows_value(rows);
}

// Splits by index: one order is built, its front becomes the training set and its tail the test
// set. Inputs and targets are both read through that order, so each pair stays together.
Value b_nn_split(const char* self, const Value* args, int argc, int line) {
    const ArrayElements& inputs = need_arr(self, args[0], 0, line)->elements;
    const ArrayElements& targets = need_arr(self, args[1], 1, line)->elements;
    if (inputs.size() != targets.size()) nn_fail(self, "input and target counts must match", line);
    const std::uint64_t n = inputs.size();
    // Two samples are the least that can give both parts one sample each.
    if (n < 2) nn_fail(self, "dataset must contain at least 2 samples", line);
    const GCDict* options = argc == 3 && !args[2].is_nil() ? need_dict(self, args[2], 2, line) : nullptr;
    const double ratio = nn_option_number(self, options, "test_ratio", 0.2, 0, 1, line);
    if (ratio == 0 || ratio == 1) nn_fail(self, "option test_ratio must be greater than 0 and less than 1", line);
    // Rounds up, so a ratio above 0 gives at least one test sample. With n = 10 and ratio 0.25,
    // ceil(2.5) gives 3 test and 7 training samples.
    const std::uint64_t by_ratio = static_cast<std::uint64_t>(trunc_to_i64(std::ceil(static_cast<double>(n) * ratio)));
    std::uint64_t test = by_ratio;
    // An explicit test_count replaces the ratio's result, though test_ratio is still validated
    // above.
    if (options && nn_dict_get(options, "test_count"))
        test = nn_option_integer(self, options, "test_count", by_ratio, 1, n - 1, line);
    // Leaves at least one training sample: n = 2 with ratio 0.9 rounds up to 2 and is cut back to
    // 1.
    if (test > n - 1) test = n - 1;
    // The upper limit is 2^53 - 1, so the seed survives being returned as a double.
    const std::uint64_t seed = nn_option_integer(self, options, "seed", 42, 0, 9007199254740991ull, line);
    const bool shuffle = nn_option_bool(self, options, "shuffle", true, line);

    // Starts as 0, 1, 2 and so on. Without shuffling it stays that way, and the test set is simply
    // the last samples of the data.
    std::vector<std::uint64_t> order(n);
    std::iota(order.begin(), order.end(), std::uint64_t{0});
    if (shuffle) {
        NnRandom g(seed);
        g.shuffle(order.data(), order.size());
    }
    const std::uint64_t train = n - test;
    // Builds one side from positions from up to but not including to. With 7 training samples out
    // of 10, the calls cover 0 to 6 and 7 to 9, so no sample is dropped or used twice.
    auto part = [&](std::uint64_t from, std::uint64_t to) {
        GCArray* in = GC::allocate<GCArray>();
        GCArray* out = GC::allocate<GCArray>();
        in->elements.reserve(to - from);
        out->elements.reserve(to - from);
        for (std::uint64_t k = from; k < to; ++k) {
            in->elements.push_back(inputs[order[k]]);
            out->elements.push_back(targets[order[k]]);
        }
        GCDict* d = GC::allocate<GCDict>();
        d->entries.emplace("inputs", Value::object(in));
        d->entries.emplace("targets", Value::object(out));
        return Value::object(d);
    };
    GCDict* result = GC::allocate<GCDict>();
    result->entries.emplace("train", part(0, train));
    result->entries.emplace("test", part(train, n));
    result->entries.emplace("train_size", Value::number(static_cast<double>(train)));
    result->entries.emplace("test_size", Value::number(static_cast<double>(test)));
    // The seed is reported even when shuffle is off and it had no effect on the order.
    result->entries.emplace("seed", Value::number(static_cast<double>(seed)));
    return Value::object(result);
}

}  // namespace ZevoStd
