// autograd_all_reduce_gradients: publish this rank's gradients, wait for
// every rank, validate all files, then add them up in rank order into
// fresh accumulators that replace the gradients only when all went well.

#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "platform/console.h"
#include "platform/rendezvous_files.h"
#include "stdlib/core/checkers.h"
#include "base/path_text.h"
#include "stdlib/autograd/files/checkpoint_guards.h"
#include "stdlib/autograd/distributed_gradients.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_options.h"
#include "stdlib/autograd/tensor_parameters.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Combines host gradients of several processes through files in a directory they share. The entry
// point wraps all_reduce, which parses the options, collects the parameters with their offsets,
// publishes this rank's file and waits for the others. It then reads each rank's file twice, first
// only to check it and then to add it. The run id and step select the directory, so cooperating
// ranks must pass the same values for both. With a world size of 1 nothing is published and the
// gradients stay as they are.
constexpr const char* kName = "autograd_all_reduce_gradients";
constexpr uint64_t kMaxStep = 9007199254740991ull;  // 2^53 - 1, exact as a script number

constexpr BuiltinEntry kEntries[] = {
    {"autograd_all_reduce_gradients", b_autograd_all_reduce_gradients,
     "autograd_all_reduce_gradients(parameters, options)",
     "Averages gradients across processes through shared rank files."},
};

[[noreturn]] void fail(std::string_view text, int line) { ag_fail(kName, text, line); }

// Null means the key is absent. An explicit nil counts as present, so average set to nil fails the
// bool check instead of taking the default. The pointer leads into the dictionary and must not
// outlive its entry.
const Value* find_option(const GCDict* options, const char* key) {
    const auto it = options->entries.find(key);
    return it == options->entries.end() ? nullptr : &it->second;
}

std::string distributed_required_string(const GCDict* options, const char* key, uint64_t largest, int line) {
    const Value* v = find_option(options, key);
    if (v == nullptr) fail(std::string("(): missing option '") + key + "'", line);
    if (!v->is_str()) fail(std::string("(): option '") + key + "' must be a string", line);
    const std::string& text = need_str_ref(kName, *v, 1, line);
    // The limit counts bytes, not characters: 512 bytes hold only 256 two-byte characters.
    if (text.empty() || text.size() > largest || !checkpoint_strict_utf8(text)) {
        fail(std::string("(): option '") + key + "' must be non-empty valid UTF-8 no longer than " +
                 std::to_string(largest) + " bytes",
             line);
    }
    return text;
}

uint64_t integer_option(const Value& v, const char* key, uint64_t largest, int line) {
    const double d = v.is_num() ? v.as_num() : -1.0;
    // All tests must pass before the cast, because converting a negative, non-finite or oversized
    // double to uint64_t is undefined. A value of 2.5 fails the floor comparison. The limits
    // passed in this file are at most 2^53 - 1, so their conversion to double is exact.
    if (!v.is_num() || !std::isfinite(d) || d < 0 || d != std::floor(d) || d > static_cast<double>(largest)) {
        fail(std::string("(): option '") + key + "' must be an integer between 0 and " + std::to_string(largest),
             line);
    }
    // In range and whole, so the conversion is exact.
    return static_cast<uint64_t>(d);
}

uint64_t distributed_required_integer(const GCDict* options, const char* key, uint64_t largest, int line) {
    const Value* v = find_option(options, key);
    if (v == nullptr) fail(std::string("(): missing option '") + key + "'", line);
    return integer_option(*v, key, largest, line);
}

Value distributed_result_value(const DistributedGradientOptions& o, uint64_t parameters, uint64_t total,
                               uint64_t published) {
    GCDict* out = GC::allocate<GCDict>();
    out->entries["rank"] = Value::number(static_cast<double>(o.rank));
    out->entries["world_size"] = Value::number(static_cast<double>(o.world_size));
    // Exact as a double, since parsing limits the step to 2^53 - 1.
    out->entries["step"] = Value::number(static_cast<double>(o.step));
    out->entries["parameters"] = Value::number(static_cast<double>(parameters));
    out->entries["elements"] = Value::number(static_cast<double>(total));
    out->entries["average"] = Value::boolean(o.average);
    out->entries["published_bytes"] = Value::number(static_cast<double>(published));
    out->entries["run_id"] = Value::string(o.run_id);
    return Value::object(out);
}

Value all_reduce(const Value* args, int argc, int line) {
    const DistributedGradientOptions options = distributed_parse_options(args, argc, line);
    uint64_t total = 0;
    const std::vector<DistributedGradientParameter> parameters =
        distributed_collect_parameters(args[0], total, line);
    if (options.world_size == 1) return distributed_result_value(options, parameters.size(), total, 0);

    // The run id enters the path only as a digest, so text with slashes or spaces still gives a
    // single directory name. Step 7 ends in run-<digest>/step-7.
    const std::string step_directory = fs_path_to_utf8(fs_path_from_utf8(options.rendezvous) /
                                                       ("run-" + distributed_digest_hex(options.run_id)) /
                                                       ("step-" + std::to_string(options.step)));
    // Must come before the wait: every rank waits for all files, its own included, so waiting
    // first would leave all of them to time out.
    const uint64_t published = distributed_publish_rank(options, parameters, total, step_directory, line);
    distributed_wait_for_ranks(options, step_directory, line);

    // Every file is checked in full before memory is reserved or anything
    // is added, so a bad peer leaves the gradients as they were.
    for (uint64_t q = 0; q < options.world_size; ++q) {
        // The null pointer stands where the second loop passes the accumulators, so this round
        // adds nothing.
        distributed_read_rank(distributed_rank_path(step_directory, q), options, parameters, total, q, nullptr,
                              line);
    }
    // Dividing avoids an overflow in 8 * total, and the test for zero protects the division. With
    // a limit of 800 bytes, 100 elements pass, while 101 give 800 / 101 = 7 and fail.
    if (total > 0 && DIST_GRAD_MAX_BYTES / total < 8) fail("(): gradient file is too large", line);
    ag_preflight_bytes(8 * total, kName, line);
    AgTemporaryBytes held(8 * total);

    std::vector<std::vector<double>> accumulators;
    try {
        accumulators.reserve(parameters.size());
        for (const DistributedGradientParameter& p : parameters) accumulators.emplace_back(p.tensor->grad.size(), 0.0);
    } catch (const std::bad_alloc&) {
        fail("(): cannot allocate reduced gradients", line);
    }
    // Floating-point sums depend on their order, so every process starts at rank 0 instead of at
    // its own gradients; otherwise the ranks could end with slightly different results.
    for (uint64_t q = 0; q < options.world_size; ++q) {
        distributed_read_rank(distributed_rank_path(step_directory, q), options, parameters, total, q,
                              &accumulators, line);
    }

    // Built before the swap because allocating it can fail, and a failure after the swap would
    // report an error with the gradients already replaced.
    const Value result = distributed_result_value(options, parameters.size(), total, published);
    // All sizes are compared before the first swap, so a mismatch in the last parameter does not
    // leave the earlier ones replaced.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (accumulators[i].size() != parameters[i].tensor->grad.size()) {
            fail("(): gradient changed during reduction", line);
        }
    }
    // Swapping neither copies nor throws; the old gradients are freed together with the
    // accumulators.
    for (std::size_t i = 0; i < parameters.size(); ++i) parameters[i].tensor->grad.swap(accumulators[i]);
    return result;
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_distributed_builtin_entries() noexcept { return kEntries; }

std::string distributed_digest_hex(std::string_view text) {
    CheckpointSha256 digest;
    digest.update(text);
    return sha256_to_hex(digest.finish());
}

DistributedGradientOptions distributed_parse_options(const Value* args, int argc, int line) {
    need_args(kName, argc, 2, 2, line);
    const GCDict* dict = need_dict(kName, args[1], 1, line);
    ag_validate_options(kName, dict, {"rendezvous", "run_id", "step", "rank", "world_size", "average", "timeout_ms"},
                        line);
    DistributedGradientOptions o;
    o.rendezvous = distributed_required_string(dict, "rendezvous", 32768, line);
    o.run_id = distributed_required_string(dict, "run_id", 512, line);
    o.step = distributed_required_integer(dict, "step", kMaxStep, line);
    o.rank = distributed_required_integer(dict, "rank", 1023, line);
    o.world_size = distributed_required_integer(dict, "world_size", 1024, line);
    // Zero passes the integer range above and gets its own message here, before the rank
    // comparison would refuse every rank with a misleading one.
    if (o.world_size == 0) fail("(): world_size must be at least 1", line);
    // Ranks count from zero: a world size of 4 allows 0 to 3.
    if (o.rank >= o.world_size) fail("(): rank must be smaller than world_size", line);
    if (const Value* v = find_option(dict, "average")) {
        if (!v->is_bool()) fail("(): option 'average' must be a bool", line);
        o.average = v->as_bool();
    }
    // An absent key leaves the default of the options struct in place; the largest accepted value
    // is one hour.
    if (const Value* v = find_option(dict, "timeout_ms")) {
        o.timeout_ms = integer_option(*v, "timeout_ms", 3600000, line);
        if (o.timeout_ms == 0) fail("(): timeout_ms must be at least 1", line);
    }
    return o;
}

std::vector<DistributedGradientParameter> distributed_collect_parameters(const Value& value, uint64_t& total,
                                                                         int line) {
    const std::vector<GCTensor*> list = ag_parameter_list(kName, value, line, true);
    if (list.size() > 4294967295ull) fail("(): too many parameters", line);
    std::vector<DistributedGradientParameter> out;
    out.reserve(list.size());
    // The caller's value is discarded; on return total holds the element count over all
    // parameters.
    total = 0;
    for (GCTensor* t : list) {
        ag_validate_parameter(kName, t, line);
        // The reduction reads and swaps only the host buffer, so a gradient held on the device
        // would be missed.
        if (t->device_grad) fail("(): resident CUDA gradients are not supported by the file all-reduce backend yet", line);
        if (t->grad.empty()) fail("(): every parameter must have a gradient", line);
        if (t->grad.size() != t->host.count) fail("(): corrupted gradient buffer", line);
        if (ag_numel(kName, t->shape, line) != t->host.count) fail("(): parameter shape/data size mismatch", line);
        // Runs before anything is published, so a NaN or infinity on this rank never reaches the
        // files of the exchange.
        for (const double g : t->grad)
            if (!std::isfinite(g)) fail("(): gradients must be finite", line);
        // Unsigned addition wraps, so a sum smaller than one of its terms reveals the overflow.
        if (total + t->grad.size() < total) fail("(): total gradient size overflows", line);
        // The offset is the number of elements before this tensor: sizes 6, 4 and 10 get offsets
        // 0, 6 and 10, with a total of 20.
        out.push_back({t, static_cast<uint8_t>(t->host.dtype), total});
        total += t->grad.size();
    }
    return out;
}

void distributed_wait_for_ranks(const DistributedGradientOptions& options, const std::string& step_directory,
                                int line) {
    using Clock = std::chrono::steady_clock;
    // A steady clock keeps the timeout unaffected by changes to the system time.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options.timeout_ms);
    std::vector<uint64_t> missing;
    for (;;) {
        // Rebuilt in each round, so a timeout names only the ranks absent at the last look.
        missing.clear();
        for (uint64_t q = 0; q < options.world_size; ++q) {
            const std::string path = distributed_rank_path(step_directory, q);
            ZevoEntryKind kind = ZevoEntryKind::missing;
            if (const int err = zevo_entry_kind(path, true, kind)) {
                fail(std::string("(): cannot inspect rendezvous: ") + std::strerror(err), line);
            }
            if (kind == ZevoEntryKind::missing) {
                missing.push_back(q);
                continue;
            }
            // The entry is looked up again with the flag set to false and must now be a regular
            // file itself. An entry that vanished since the first lookup is refused here, not
            // waited for.
            if (zevo_entry_kind(path, false, kind) != 0 || kind != ZevoEntryKind::regular) {
                fail("(): rank path must be a regular non-symlink file", line);
            }
        }
        if (missing.empty()) return;
        // Checked after a full scan, so even the shortest timeout looks at every rank once, and
        // files that arrived during the last sleep still count.
        if (Clock::now() >= deadline) {
            std::string text = "(): timed out waiting for ranks ";
            for (std::size_t i = 0; i < missing.size(); ++i) {
                if (i > 0) text += ',';
                text += std::to_string(missing[i]);
            }
            fail(text, line);
        }
        zevo_sleep(10);
    }
}

Value b_autograd_all_reduce_gradients(const Value* args, int argc, int line) {
    try {
        return all_reduce(args, argc, line);
    } catch (const JitThrow&) {
        // Errors raised on purpose already carry the builtin's name and line; passing them on
        // unchanged avoids a second prefix. Other standard exceptions, such as a failed
        // allocation, are converted below so the script sees one error type.
        throw;
    } catch (const std::exception& e) {
        throw JitThrow(std::string(kName) + "(): " + e.what(), line);
    }
}

}  // namespace ZevoStd
