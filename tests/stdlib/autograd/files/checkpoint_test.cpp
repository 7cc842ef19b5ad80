// Checkpoint internals: the name and size guards, the float32 packing rules
// a CUDA restore depends on, the writer's file limit, and the emptying of
// tensors that a failed build pass left behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/sha256.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/autograd/files/checkpoint_builtins.h"
#include "stdlib/autograd/files/checkpoint_cuda.h"
#include "stdlib/autograd/files/checkpoint_format.h"
#include "stdlib/autograd/files/checkpoint_guards.h"
#include "stdlib/autograd/files/checkpoint_scan.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_memory.h"
#include "vm/objects.h"

namespace {

using builtin_test::thrown_message;
using namespace ZevoStd;

// Tests the checkpoint code from the inside: guard functions on fixed inputs first, then save
// records, the writer, and whole saves and loads. The later tests write tensors to a string
// stream, put the bytes, as written or altered, in a temporary file and load it back, expecting a
// given result or message. The external byte counter is shared state, so the tests that load read
// it beforehand and compare afterwards. Tests that use tensors or the byte counters run on this
// heap fixture; the guard tests need no heap.
class Checkpoint : public builtin_test::HeapTest {};

TEST(CheckpointGuards, StrictUtf8) {
    const struct {
        // A std::string carries its own length, which the last row needs: built from the bare
        // literal it would stop before the NUL, hold just "a" and be accepted.
        std::string bytes;
        bool ok;
    } cases[] = {
        {"plain", true},
        {"\xC3\xA9", true},
        {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
        {"\xC0\x80", false},                  // overlong
        {"\xE0\x9F\xBF", false},              // overlong three bytes
        {"\xED\xA0\x80", false},              // surrogate
        {"\xF4\x90\x80\x80", false},          // above U+10FFFF
        {"\x80", false},                      // lone continuation
        {"\xC3", false},                      // cut short
        {std::string("a\0b", 3), false},      // NUL
    };
    for (const auto& c : cases) EXPECT_EQ(checkpoint_strict_utf8(c.bytes), c.ok) << c.bytes;
}

TEST(CheckpointGuards, NameAndPathLimits) {
    // The limit is inclusive: 512 bytes pass and 513 are refused, and the path limit below works
    // the same way at 32768. thrown_message gives the text of what the lambda throws, or an empty
    // string when it throws nothing.
    EXPECT_NO_THROW(checkpoint_validate_name("f", std::string(512, 'n'), 1));
    EXPECT_EQ(thrown_message([] { checkpoint_validate_name("f", std::string(513, 'n'), 1); }),
              "f(): tensor name exceeds the 512 byte limit");
    EXPECT_EQ(thrown_message([] { checkpoint_validate_name("f", "", 1); }), "f(): tensor names must not be empty");
    EXPECT_EQ(thrown_message([] { checkpoint_validate_name("f", std::string("a\0b", 3), 1); }),
              "f(): tensor names must be valid UTF-8 without NUL bytes");
    EXPECT_NO_THROW(checkpoint_validate_path("f", std::string(32768, 'p'), 1));
    EXPECT_EQ(thrown_message([] { checkpoint_validate_path("f", std::string(32769, 'p'), 1); }),
              "f(): path exceeds the 32768 byte limit");
    EXPECT_EQ(thrown_message([] { checkpoint_validate_path("f", "", 1); }), "f(): path must not be empty");
    EXPECT_EQ(thrown_message([] { checkpoint_validate_path("f", "\xFF", 1); }),
              "f(): path must be valid UTF-8 without NUL bytes");
}

TEST(CheckpointGuards, SizeArithmetic) {
    uint64_t total = 10;
    // 10 + 5 meets the limit of 15 exactly and is accepted.
    checkpoint_checked_add(total, 5, 15, "f", 1);
    EXPECT_EQ(total, 15u);
    total = 10;
    // With the limit one lower the same sum is refused, and total must still be 10 afterwards, so
    // the check has to come before the store.
    EXPECT_EQ(thrown_message([&] { checkpoint_checked_add(total, 5, 14, "f", 1); }),
              "f(): checkpoint tensor buffers exceed the 14 byte safety limit");
    EXPECT_EQ(total, 10u);
    total = 0;
    // Here the amount alone is above the limit. Comparing total with limit - amount would let it
    // through, because 15 - 16 wraps to a huge unsigned number.
    EXPECT_FALSE(thrown_message([&] { checkpoint_checked_add(total, 16, 15, "f", 1); }).empty());
    // A zero factor gives 0 whatever the other one is; an overflow test that divides by a factor
    // has to treat zero apart.
    EXPECT_EQ(checkpoint_checked_mul(0, UINT64_MAX, 1), 0u);
    // The product is 2^64, one past the largest uint64_t. Unchecked it would wrap to 0 and look
    // like an empty buffer.
    EXPECT_EQ(thrown_message([] { checkpoint_checked_mul(1ull << 32, 1ull << 32, 1); }),
              "autograd_load_checkpoint(): checkpoint size overflow");
}

TEST(CheckpointGuards, RandomSuffixes) {
    // A set drops repeats, so eight entries at the end mean eight different suffixes.
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        const std::string s = checkpoint_random_suffix();
        ASSERT_EQ(s.size(), 32u);
        EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos) << s;
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST(CheckpointGuards, Float32Packing) {
    const double nz = -0.0;
    // With exact set, a value must come through float32 unchanged; without it the value may round,
    // as 0.1 does in the last check. non_negative adds the rule for variances.
    const auto pack = [](std::vector<double> v, bool non_negative, bool exact) {
        return thrown_message([&] { checkpoint_pack_cuda_f32("f", v, non_negative, 1, exact); });
    };
    // 1 + 2^-23 is the float32 right after 1, so both values fit exactly, while 0.1 has no finite
    // binary form.
    EXPECT_EQ(pack({0.5, 1.0 + std::ldexp(1.0, -23)}, false, true), "");
    EXPECT_EQ(pack({0.1}, false, true), "f(): checkpoint f32 state is not stored exactly");
    const std::vector<float> z = checkpoint_pack_cuda_f32("f", {nz}, false, 1, true);
    // -0.0 == 0.0 is true, so a plain comparison could not tell whether the packed zero kept its
    // sign.
    EXPECT_TRUE(std::signbit(z[0]));
    // Negative zero is not below zero, so it satisfies the non-negative rule.
    EXPECT_EQ(pack({nz}, true, false), "");
    EXPECT_EQ(pack({-1e-300}, true, false), "");  // rounds to -0
    EXPECT_EQ(pack({-0.5}, true, false),
              "f(): optimizer variance is not representable as non-negative CUDA float32");
    // The largest float32 is about 3.4e38, so 1e300 would turn into infinity.
    EXPECT_EQ(pack({1e300}, false, false), "f(): optimizer state is not representable as CUDA float32");
    EXPECT_EQ(pack({0.1}, false, false), "");
}

TEST(CheckpointCudaState, FlagTableArrays) {
    // The counts fit one array for each record, plus two for bit 1, one for bit 2 and one for bit
    // 4; bit 8 adds none by itself. Flags 13 are 8 + 4 + 1, which gives 1 + 1 + 2 = 4.
    const struct {
        uint8_t flags;
        uint64_t arrays;
    } table[] = {{0, 1}, {9, 3}, {10, 2}, {11, 4}, {12, 2}, {13, 4}, {14, 3}, {15, 5}};
    for (const auto& row : table) EXPECT_EQ(checkpoint_record_arrays(row.flags), row.arrays) << int(row.flags);
}

TEST(CheckpointCudaState, ReservationArithmetic) {
    EXPECT_EQ(checkpoint_cuda_reservation_bytes(0, 15, 1), 0u);
    EXPECT_EQ(checkpoint_cuda_reservation_bytes(3, 0, 1), 24u);
    // Flags 13 mean four arrays in the table above, so three elements take 3 * 8 * 4 = 96 bytes.
    EXPECT_EQ(checkpoint_cuda_reservation_bytes(3, 13, 1), 96u);
    // This is 2^64 - 8, the largest multiple of 8 that fits. One more element makes 2^64 and
    // overflows in the check below.
    EXPECT_EQ(checkpoint_cuda_reservation_bytes((1ull << 61) - 1, 0, 1), ((1ull << 61) - 1) * 8);
    const std::string overflow = "autograd_save_checkpoint(): checkpoint size overflow";
    EXPECT_EQ(thrown_message([] { checkpoint_cuda_reservation_bytes(1ull << 61, 0, 1); }), overflow);
    // The element count that fitted with one array overflows with the three arrays of flags 9, so
    // the array factor needs its own check.
    EXPECT_EQ(thrown_message([] { checkpoint_cuda_reservation_bytes((1ull << 61) - 1, 9, 1); }), overflow);
}

TEST_F(Checkpoint, ReservationIsGivenBackOnceThroughMovesAndReplacement) {
    uint64_t& temporary = ag_temporary_bytes_storage();
    const uint64_t before = temporary;
    {
        std::vector<CheckpointSaveTensor> records;
        for (int i = 0; i < 40; ++i) {
            // Names count down from "39" to "0", so the sort has to move records about, and
            // growing the vector moves them too. A moved-from record that still gave bytes back
            // would lower the counter too early.
            records.emplace_back(std::to_string(39 - i), nullptr);
            // The record holds the amount to give back. The test charges the counter by hand with
            // the same 8, so 40 records stand for 320 bytes.
            records.back().reservation = std::make_unique<uint64_t>(8);
            temporary += 8;
        }
        std::sort(records.begin(), records.end(),
                  [](const CheckpointSaveTensor& a, const CheckpointSaveTensor& b) { return a.name < b.name; });
        EXPECT_EQ(temporary, before + 320);
        // The overwritten record gives back its 8 bytes, 320 - 8 = 312, and the moved-from one
        // keeps none. Leaving the block must then return exactly the other 312.
        records[0] = std::move(records[1]);
        EXPECT_EQ(temporary, before + 312);
    }
    EXPECT_EQ(temporary, before);
}

TEST(CheckpointWriterTest, RefusesToPassTheFileLimitBeforeWriting) {
    std::ostringstream out;
    CheckpointWriter w(out, 1);
    w.put<uint32_t>(7);
    // The source is a two-byte literal but the length is the whole file limit, so the size has to
    // be checked before the source is read.
    EXPECT_EQ(thrown_message([&] { w.write("x", kCheckpointFileLimit); }),
              "autograd_save_checkpoint(): checkpoint exceeds the file size limit");
    // Four payload bytes and the 32-byte digest make 36. The digest matches the payload alone, so
    // the refused write reached neither the stream nor the hash.
    EXPECT_EQ(w.finish(), 36u);
    const std::string bytes = out.str();
    ASSERT_EQ(bytes.size(), 36u);
    const Sha256Digest d = sha256_digest(bytes.substr(0, 4));
    EXPECT_EQ(std::memcmp(bytes.data() + 4, d.data(), 32), 0);
}

std::string temp_file(const std::string& bytes) {
    // mkstemp replaces the Xs in place, so the template must be a writable array. The file stays
    // on disk until the caller unlinks it.
    char name[] = "/tmp/zevo_ckpt_test_XXXXXX";
    const int fd = ::mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    return name;
}

TEST_F(Checkpoint, FailedBuildPassIsEmptiedAndUncharged) {
    Value a = ag_make_tensor("test", {1, 2, 3}, {3}, true, TensorOp::leaf, {}, 1, TensorDType::float64);
    Value b = ag_make_tensor("test", {4, 5}, {2}, false, TensorOp::leaf, {}, 1, TensorDType::float64);
    a.as_tensor()->adam_m = {0.1, 0.2, 0.3};
    a.as_tensor()->adam_v = {0.1, 0.2, 0.3};
    a.as_tensor()->adam_step = 1;
    a.as_tensor()->beta1_power = 0.9;
    a.as_tensor()->beta2_power = 0.999;
    std::vector<CheckpointSaveTensor> records;
    records.emplace_back("a", a.as_tensor());
    records.back().state_flags = kCkptAdam;
    records.emplace_back("b", b.as_tensor());
    std::ostringstream out;
    checkpoint_write_file(out, records, 1);
    std::string bytes = out.str();
    // The last value of "b" becomes NaN under a correct footer: the build
    // pass creates "a" with its state, then fails on "b".
    std::string body = bytes.substr(0, bytes.size() - 32);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // "b" is the last record and carries no optimizer state, so its value 5 fills the final 8
    // bytes of the body.
    std::memcpy(body.data() + body.size() - 8, &nan, 8);
    const Sha256Digest d = sha256_digest(body);
    const std::string path = temp_file(body + std::string(reinterpret_cast<const char*>(d.data()), 32));

    // Read once "a" and "b" exist, so the later difference comes from the load alone.
    const uint64_t before = tensor_external_bytes_storage().load();
    GCDict* dict = GC::allocate<GCDict>();
    // The scan allocates while it fills the dict, so the dict is rooted to survive a collection in
    // between.
    GCNativeRoot root(dict);
    std::vector<GCTensor*> created;
    EXPECT_EQ(thrown_message([&] { checkpoint_scan_file(path, true, false, 1, dict, &created); }),
              "autograd_load_checkpoint(): non-finite tensor or optimizer value");
    // Both tensors are listed although "b" failed, so a tensor must be entered before its values
    // are accepted; otherwise the discard would miss the half-built one.
    ASSERT_EQ(created.size(), 2u);
    // Kept because the discard clears the list. The object is still read afterwards: discarding
    // empties a tensor, it does not delete it.
    GCTensor* first = created[0];
    EXPECT_EQ(first->adam_m.size(), 3u);
    EXPECT_GT(tensor_external_bytes_storage().load(), before);
    checkpoint_discard_loaded_tensors(created);
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(tensor_external_bytes_storage().load(), before);
    EXPECT_EQ(first->charged_bytes, 0u);
    EXPECT_EQ(first->host.count, 0u);
    EXPECT_TRUE(first->adam_m.empty() && first->adam_v.empty() && first->shape.empty());
    ::unlink(path.c_str());
}

// The collection callback a load's preflight runs when memory is short: it
// gives the charge back, as a collection would, and touches the file.
struct TouchOnCollect {
    GCTensor* hog = nullptr;
    std::string path;
    static void run(void* self) {
        auto* t = static_cast<TouchOnCollect*>(self);
        // Releasing the whole charge lets the load's retry find room, so the load goes on instead
        // of failing for memory.
        ag_release_bytes(t->hog, t->hog->charged_bytes);
        // The access time is left alone and the modification time becomes 12345 s and 678 ns, far
        // from that of a file just written. Size and contents stay the same, so only the file
        // times reveal the change.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
        ::utimensat(AT_FDCWD, t->path.c_str(), times, 0);
    }
};

// A host restore reads the file once; one rewritten meanwhile is refused
// after the build, which is emptied again.
TEST_F(Checkpoint, HostRestoreOfAFileTouchedWhileLoadingIsEmptied) {
    Value a = ag_make_tensor("test", {1, 2, 3}, {3}, true, TensorOp::leaf, {}, 1, TensorDType::float64);
    Value b = ag_make_tensor("test", {4, 5}, {2}, false, TensorOp::leaf, {}, 1, TensorDType::float64);
    a.as_tensor()->adam_m = {0.1, 0.2, 0.3};
    a.as_tensor()->adam_v = {0.01, 0.02, 0.03};
    a.as_tensor()->adam_step = 1;
    a.as_tensor()->beta1_power = 0.9;
    a.as_tensor()->beta2_power = 0.999;
    std::vector<CheckpointSaveTensor> records;
    records.emplace_back("a", a.as_tensor());
    records.back().state_flags = kCkptAdam;
    records.emplace_back("b", b.as_tensor());
    std::ostringstream out;
    checkpoint_write_file(out, records, 1);
    const std::string path = temp_file(out.str());

    // Unchanged, it loads with the optimizer state.
    GCDict* loaded = builtin_test::call("autograd_load_checkpoint", {Value(path.c_str())}).as_dict();
    // Rooted because its tensors are read after further calls, and the second load below allocates
    // again.
    GCNativeRoot loaded_root(loaded);
    ASSERT_EQ(loaded->entries.size(), 2u);
    GCTensor* la = loaded->entries["a"].as_tensor();
    EXPECT_EQ(la->host[2], 3.0);
    // Vectors of doubles compare exactly, so 0.03 must come back as the same double, not merely a
    // close one.
    EXPECT_EQ(la->adam_v, a.as_tensor()->adam_v);
    EXPECT_EQ(la->adam_step, 1u);
    EXPECT_EQ(loaded->entries["b"].as_tensor()->host[1], 5.0);

    // Memory looks short until the callback runs, during the scan; by then
    // the file has a new time.
    TouchOnCollect hook;
    hook.hog = GC::allocate<GCTensor>();
    GCNativeRoot hog_root(hook.hog);
    hook.path = path;
    const uint64_t before = tensor_external_bytes_storage().load();
    // Leaves 20 bytes below the maximum. The five float64 values alone need 40, so the load has to
    // ask for a collection.
    ag_reserve_bytes(hook.hog, ag_max_external_bytes() - before - 20, "t", 1);
    AgGcCallback& callback = ag_gc_callback_storage();
    void*& context = ag_gc_callback_context_storage();
    const AgGcCallback old_callback = callback;
    void* const old_context = context;
    callback = &TouchOnCollect::run;
    // The context points to a local, so both slots must be put back before the test returns.
    context = &hook;
    const std::string error = builtin_test::error_of("autograd_load_checkpoint", {Value(path.c_str())});
    callback = old_callback;
    context = old_context;
    // This message, and not one about memory, shows that the callback ran and the load went on to
    // its last check.
    EXPECT_EQ(error, "autograd_load_checkpoint(): checkpoint changed while loading");
    EXPECT_EQ(hook.hog->charged_bytes, 0u);
    // The hog's charge is gone too, so equality here means the tensors built by the load were
    // uncharged as well.
    EXPECT_EQ(tensor_external_bytes_storage().load(), before);
    ::unlink(path.c_str());
}

// This machine has no NVIDIA driver: a restore to the device stops at the
// driver's start-up with nothing charged.
TEST_F(Checkpoint, RestoreToCudaWithoutADriverChargesNothing) {
    Value a = ag_make_tensor("test", {1, 2}, {2}, true, TensorOp::leaf, {}, 1, TensorDType::float32);
    std::vector<CheckpointSaveTensor> records;
    records.emplace_back("a", a.as_tensor());
    std::ostringstream out;
    checkpoint_write_file(out, records, 1);
    const std::string path = temp_file(out.str());
    GCDict* options = GC::allocate<GCDict>();
    GCNativeRoot root(options);
    options->entries["device"] = Value("cuda");
    const uint64_t live = tensor_external_bytes_storage().load();
    EXPECT_EQ(builtin_test::error_of("autograd_load_checkpoint", {Value(path.c_str()), Value::object(options)}),
              "autograd_load_checkpoint(): CUDA backend failed: NVIDIA CUDA driver library was not found");
    EXPECT_EQ(tensor_external_bytes_storage().load(), live);
    // Compared with zero itself, so a temporary charge left by the save would show up here too.
    EXPECT_EQ(ag_temporary_bytes_storage(), 0u);
    ::unlink(path.c_str());
}

}  // namespace
