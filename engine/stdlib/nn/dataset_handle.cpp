/*
 * Builds the script dictionary that represents an open dataset, and turns such a dictionary back
 * into a checked native struct. dataset_make_handle derives the sample counts from the shard and
 * settings and writes the fields out; dataset_need_handle reads them in, range-checks them and
 * derives the counts again to compare. Both directions share the key names and the two count
 * functions, so a new or renamed field has to be changed on both sides.
 */
#include "stdlib/nn/dataset_handle.h"

#include <string_view>

#include "vm/gc.h"
#include "stdlib/nn/nn_errors.h"
#include "stdlib/nn/tokdata_common.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Written under __zevo_handle and compared on reading, so changing it makes existing handles
// invalid.
constexpr std::string_view kHandleKind = "dataset.uint32.v1";
// Script numbers are doubles, and beyond this limit neighbouring whole numbers can no longer be
// told apart. It bounds seed and epoch.
constexpr std::uint64_t kMaxSafeInteger = 9007199254740991ull;  // 2^53 - 1

Value number(std::uint64_t n) { return Value::number(static_cast<double>(n)); }

// Gives null both for a missing key and for a value that is not a string. The result points into
// the dictionary's own string object, so it must not outlive it.
const std::string* string_entry(const GCDict* d, std::string_view key) {
    const Value* v = tokdata_dict_find(d, key);
    return v && v->is_str() ? &v->as_string()->str : nullptr;
}

// Both bounds are passed on as the permitted range; a missing key gets its own message first.
std::uint64_t integer_field(const char* name, const GCDict* d, std::string_view key, std::uint64_t min,
                            std::uint64_t max, int line) {
    const Value* v = tokdata_dict_find(d, key);
    if (!v) nn_fail(name, "dataset handle is missing " + std::string(key), line);
    return tokdata_safe_integer(name, *v, key, min, max, line);
}

bool bool_field(const char* name, const GCDict* d, std::string_view key, int line) {
    const Value* v = tokdata_dict_find(d, key);
    if (!v || !v->is_bool()) nn_fail(name, "dataset handle has invalid " + std::string(key), line);
    return v->as_bool();
}

// Exactly 16 hexadecimal digits of either case, most significant first.
bool parse_checksum(const std::string& text, std::uint64_t& out) {
    // Sixteen digits of 4 bits fill the 64-bit result exactly, so the shifts below never push a
    // digit out.
    if (text.size() != 16) return false;
    out = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        // Moves earlier digits up by 4 bits and adds the new one: 1 followed by f gives 1 * 16 +
        // 15 = 31.
        out = (out << 4) | static_cast<std::uint64_t>(digit);
    }
    return true;
}

}  // namespace

// With 10 tokens, length 4 and stride 3 this gives (10 - 4 - 1) / 3 + 1 = 2, the windows starting
// at 0 and 3; one at 6 would need 11 tokens. The guard keeps the unsigned subtraction from
// wrapping, and stride must not be 0.
std::uint64_t dataset_sample_count(std::uint64_t tokens, std::uint64_t length, std::uint64_t stride) noexcept {
    return tokens < length + 1 ? 0 : (tokens - length - 1) / stride + 1;
}

// With 10 samples and a world size of 4, rank 1 gets (10 - 1 - 1) / 4 + 1 = 3 samples, at slots 1,
// 5 and 9. A rank at or past the sample count gets none, which also avoids wrapping below zero.
std::uint64_t dataset_local_sample_count(std::uint64_t samples, std::uint64_t rank,
                                         std::uint64_t world_size) noexcept {
    return rank >= samples ? 0 : (samples - rank - 1) / world_size + 1;
}

// Assigns by key, so calling it on an existing handle replaces the old values. The marker and the
// closed flag are left untouched.
void dataset_put_fields(GCDict* d, const TokDataDatasetHandle& h) {
    auto& e = d->entries;
    e["path"] = Value::string(h.path);
    e["token_count"] = number(h.token_count);
    e["vocab_size"] = number(h.vocab_size);
    // Kept as text because a double cannot hold every 64-bit value exactly.
    e["checksum"] = Value::string(tokdata_hex64(h.checksum));
    e["file_bytes"] = number(h.file_bytes);
    e["batch_size"] = number(h.batch_size);
    e["sequence_length"] = number(h.sequence_length);
    e["stride"] = number(h.stride);
    e["shuffle"] = Value::boolean(h.shuffle);
    e["seed"] = number(h.seed);
    e["rank"] = number(h.rank);
    e["world_size"] = number(h.world_size);
    e["epoch"] = number(h.epoch);
    e["drop_last"] = Value::boolean(h.drop_last);
    e["sample_count"] = number(h.sample_count);
    e["local_sample_count"] = number(h.local_sample_count);
    e["position"] = number(h.position);
}

Value dataset_make_handle(const std::string& path, const TokDataDatasetMetadata& shard,
                          const TokDataLoaderSettings& s) {
    // dict stays null and position stays 0 here; the struct only carries values to
    // dataset_put_fields.
    TokDataDatasetHandle h;
    h.path = path;
    h.token_count = shard.token_count;
    h.vocab_size = shard.vocab_size;
    h.checksum = shard.checksum;
    h.file_bytes = shard.file_bytes;
    h.batch_size = s.batch_size;
    h.sequence_length = s.sequence_length;
    h.stride = s.stride;
    h.shuffle = s.shuffle;
    h.seed = s.seed;
    h.rank = s.rank;
    h.world_size = s.world_size;
    h.epoch = s.epoch;
    h.drop_last = s.drop_last;
    h.sample_count = dataset_sample_count(shard.token_count, s.sequence_length, s.stride);
    h.local_sample_count = dataset_local_sample_count(h.sample_count, s.rank, s.world_size);
    GCDict* d = GC::allocate<GCDict>();
    // The marker and closed are added here because dataset_put_fields does not write them, and
    // dataset_need_handle requires both.
    d->entries.emplace("__zevo_handle", Value::string(std::string(kHandleKind)));
    dataset_put_fields(d, h);
    d->entries.emplace("closed", Value::boolean(false));
    return Value::object(d);
}

// The checks run in dependency order: type and marker first, then single fields, then the
// relations between them. The returned struct is a snapshot, so changes to it reach the script
// only when written back through dict.
TokDataDatasetHandle dataset_need_handle(const char* name, const Value& v, bool require_open, int line) {
    if (!v.is_dict()) nn_fail(name, "expected a dataset handle", line);
    GCDict* d = v.as_dict();
    const std::string* marker = string_entry(d, "__zevo_handle");
    const std::string* path = string_entry(d, "path");
    const std::string* checksum = string_entry(d, "checksum");
    if (!marker || *marker != kHandleKind || !path || !checksum) nn_fail(name, "invalid dataset handle", line);
    tokdata_validate_path(name, *path, line);

    TokDataDatasetHandle h;
    h.dict = d;
    h.path = *path;
    h.token_count = integer_field(name, d, "token_count", 0, kTokDataMaxShardTokens, line);
    // The cast loses nothing, as the upper bound is far below the 32-bit limit.
    h.vocab_size = static_cast<std::uint32_t>(integer_field(name, d, "vocab_size", 256, 16777216, line));
    h.file_bytes = integer_field(name, d, "file_bytes", 40, 40 + 4 * kTokDataMaxShardTokens, line);
    if (!parse_checksum(*checksum, h.checksum)) nn_fail(name, "dataset handle has invalid checksum metadata", line);
    h.batch_size = integer_field(name, d, "batch_size", 1, 1000000, line);
    h.sequence_length = integer_field(name, d, "sequence_length", 1, 10000000, line);
    h.stride = integer_field(name, d, "stride", 1, 4294967295ull, line);
    h.seed = integer_field(name, d, "seed", 0, kMaxSafeInteger, line);
    h.rank = integer_field(name, d, "rank", 0, 999999, line);
    h.world_size = integer_field(name, d, "world_size", 1, 1000000, line);
    if (h.rank >= h.world_size) nn_fail(name, "dataset rank must be less than world_size", line);
    h.epoch = integer_field(name, d, "epoch", 0, kMaxSafeInteger, line);
    h.sample_count = integer_field(name, d, "sample_count", 0, 4294967295ull, line);
    h.local_sample_count = integer_field(name, d, "local_sample_count", 0, 4294967295ull, line);
    // Needs local_sample_count to be read first. A position equal to that count is valid and means
    // that no local samples remain.
    h.position = integer_field(name, d, "position", 0, h.local_sample_count, line);
    h.shuffle = bool_field(name, d, "shuffle", line);
    h.drop_last = bool_field(name, d, "drop_last", line);
    h.closed = bool_field(name, d, "closed", line);

    // Recomputes both counts, so an edited length, stride or rank that no longer fits the stored
    // counts is refused. The minimums of 1 on stride and world_size above keep these divisions
    // defined.
    const std::uint64_t samples = dataset_sample_count(h.token_count, h.sequence_length, h.stride);
    if (samples != h.sample_count ||
        dataset_local_sample_count(samples, h.rank, h.world_size) != h.local_sample_count)
        nn_fail(name, "dataset handle sample metadata is inconsistent", line);
    // Tested last, so a damaged handle reports its damage even when it is also closed.
    if (require_open && h.closed) nn_fail(name, "dataset handle is closed", line);
    return h;
}

}  // namespace ZevoStd
