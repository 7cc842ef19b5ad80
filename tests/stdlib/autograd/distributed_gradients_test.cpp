// Rank file internals: the size rule at its limit, the descriptor of a
// scalar, the claims a publish refuses and what it leaves behind, and the
// refusals and memory charge of the all-reduce builtin.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "vm/gc.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/autograd/distributed_gradients.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_memory.h"
#include "vm/objects.h"

namespace {

using builtin_test::thrown_message;
using namespace ZevoStd;
namespace fs = std::filesystem;

// Gives each test its own rendezvous folder, along with helpers that describe the same two-rank
// run both as native options and as a script dictionary. Tests can thus plant one rank's file with
// the internal functions and let the builtin play the other rank.
class Distributed : public builtin_test::HeapTest {
protected:
    void SetUp() override {
        // mkdtemp overwrites the trailing X characters in place, so the name must be a writable
        // array and is copied to root_ only after the call.
        char name[] = "/tmp/zevo_distributed_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root_ = name;
    }
    void TearDown() override {
        fs::remove_all(root_);
        HeapTest::TearDown();
    }

    // The gradient is stored without comparing its length to the shape, which lets a test build a
    // deliberately mismatched buffer.
    static GCTensor* parameter(std::vector<double> values, std::vector<uint64_t> shape, std::vector<double> grad) {
        GCTensor* t = ag_make_tensor("test", std::move(values), std::move(shape), true, TensorOp::leaf, {}, 1,
                                     TensorDType::float64)
                          .as_tensor();
        t->grad = std::move(grad);
        return t;
    }
    // The 1 ms timeout keeps a test from hanging if the file of the other rank is not found.
    DistributedGradientOptions options(uint64_t rank, bool average = true) const {
        DistributedGradientOptions o;
        o.rendezvous = root_;
        o.run_id = "r";
        o.rank = rank;
        o.world_size = 2;
        o.average = average;
        o.timeout_ms = 1;
        return o;
    }
    // Mirrors options() for calls through the builtin, adding step 0 to agree with step_dir(). A
    // rank file published natively there is then part of the same run and step.
    Value options_value(uint64_t rank, bool average) const {
        GCDict* d = GC::allocate<GCDict>();
        d->entries["rendezvous"] = Value::string(root_);
        d->entries["run_id"] = Value("r");
        d->entries["step"] = Value::number(0);
        d->entries["rank"] = Value::number(static_cast<double>(rank));
        d->entries["world_size"] = Value::number(2);
        d->entries["average"] = Value::boolean(average);
        d->entries["timeout_ms"] = Value::number(1);
        return Value::object(d);
    }
    // Rebuilds the folder layout the builtin uses: the run id appears as a digest and the step as
    // a number. The all-reduce test relies on this match, since the peer file it plants here must
    // be found by the builtin.
    std::string step_dir() const { return root_ + "/run-" + distributed_digest_hex("r") + "/step-0"; }
    // Binary mode keeps the bytes unchanged, which the size, offset and digest checks depend on.
    static std::string content(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Directory iteration has no fixed order, so the names are sorted before being compared with a
    // literal list.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(step_dir())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Lays the gradients end to end. Each offset counts elements, not bytes: gradients of 2 and 3
    // values get offsets 0 and 2, and the total of 5 is what callers pass separately.
    static std::vector<DistributedGradientParameter> records(std::initializer_list<GCTensor*> list) {
        std::vector<DistributedGradientParameter> out;
        uint64_t offset = 0;
        for (GCTensor* t : list) {
            out.push_back({t, static_cast<uint8_t>(t->host.dtype), offset});
            offset += t->grad.size();
        }
        return out;
    }
    std::string root_;
};

TEST_F(Distributed, ScalarDescriptorAndSizeLimit) {
    GCTensor* s = parameter({2}, {}, {0.5});
    const auto list = records({s});
    const DistributedGradientOptions o = options(0);
    // The terms are 44 fixed header bytes, 1 for the run id "r", 16 for the descriptor of a
    // parameter without dimensions, 8 for its single float64 value and 32 for the digest, 101 in
    // all.
    EXPECT_EQ(distributed_expected_file_size(o, list, 1, 1), 44u + 1 + 16 + 8 + 32);
    fs::create_directories(step_dir());
    EXPECT_EQ(distributed_publish_rank(o, list, 1, step_dir(), 1), 101u);
    const std::string bytes = content(distributed_rank_path(step_dir(), 0));
    ASSERT_EQ(bytes.size(), 101u);
    EXPECT_EQ(bytes[45 + 5], 0);  // ndim
    uint64_t count = 0;
    // The descriptor begins at byte 45, after the header and run id, so the count sits at offset
    // 53. That is not a multiple of 8, and copying the bytes avoids a misaligned read.
    std::memcpy(&count, bytes.data() + 45 + 8, 8);
    // A scalar has no dimensions but still one element, so the count must not come out as 0.
    EXPECT_EQ(count, 1u);
    // The digest covers everything before itself: 45 header bytes, 16 of descriptor and 8 of data
    // make 69, and the stored digest fills bytes 69 to 100.
    EXPECT_EQ(sha256_to_hex(sha256_digest(std::string_view(bytes).substr(0, 69))),
              sha256_to_hex(*reinterpret_cast<const Sha256Digest*>(bytes.data() + 69)));

    // The largest total that still fits the 65 GiB limit, and one more.
    const uint64_t fits = (DIST_GRAD_MAX_BYTES - 45 - 16 - 32) / 8;
    // The limit is 69,793,218,560 bytes. Here fits is 8,724,152,308, giving a file of
    // 69,793,218,557 bytes, 3 under the limit; one more value adds 8 and goes 5 over.
    EXPECT_EQ(distributed_expected_file_size(o, list, fits, 1), 45 + 16 + 8 * fits + 32);
    EXPECT_EQ(thrown_message([&] { distributed_expected_file_size(o, list, fits + 1, 1); }),
              "autograd_all_reduce_gradients(): gradient file is too large");
    // In wrapping 64-bit arithmetic, 8 * UINT64_MAX + 93 comes out as 85, a size that looks tiny.
    // The limit must therefore be enforced without trusting the wrapped product.
    EXPECT_EQ(thrown_message([&] { distributed_expected_file_size(o, list, UINT64_MAX, 1); }),
              "autograd_all_reduce_gradients(): gradient file is too large");
}

TEST_F(Distributed, PublishRefusalsLeaveOnlyWhatWasThere) {
    GCTensor* t = parameter({1, 2}, {2}, {1, 3});
    const auto list = records({t});
    const DistributedGradientOptions o = options(0);
    const std::string dir = step_dir();

    // A rank file without its lock: refused, and this publish's claim and
    // temporary are gone again, so it can be repeated once the file is.
    fs::create_directories(dir);
    // The planted text stands in for a rank file with no claim beside it, and its content shows
    // afterwards whether the refused publish overwrote it.
    std::ofstream(distributed_rank_path(dir, 0)) << "planted";
    EXPECT_EQ(thrown_message([&] { distributed_publish_rank(o, list, 2, dir, 1); }),
              "autograd_all_reduce_gradients(): rank file already exists");
    EXPECT_EQ(entries(), std::vector<std::string>{"rank-0.zgrad"});
    EXPECT_EQ(content(distributed_rank_path(dir, 0)), "planted");
    fs::remove(distributed_rank_path(dir, 0));

    // The same rank and step publish normally once the planted file is gone. A claim left over
    // from the refusal would make this call fail as already used.
    const uint64_t size = distributed_publish_rank(o, list, 2, dir, 1);
    const std::string first = content(distributed_rank_path(dir, 0));
    EXPECT_EQ(first.size(), size);
    // After a success the lock stays, so a repeat stops at the claim and reports a used run id,
    // not the existing file. The first file must remain unchanged byte for byte.
    EXPECT_EQ(thrown_message([&] { distributed_publish_rank(o, list, 2, dir, 1); }),
              "autograd_all_reduce_gradients(): run_id/step/rank was already used; use a unique run_id");
    EXPECT_EQ(content(distributed_rank_path(dir, 0)), first);
    EXPECT_EQ(entries(), (std::vector<std::string>{"rank-0.lock", "rank-0.zgrad"}));

    // A claim held by another process stays with it.
    fs::create_directory(dir + "/rank-1.lock");
    EXPECT_EQ(thrown_message([&] { distributed_publish_rank(options(1), list, 2, dir, 1); }),
              "autograd_all_reduce_gradients(): run_id/step/rank was already used; use a unique run_id");
    // The refused publish did not create this claim, so it must not remove it as it does its own
    // after a failure.
    EXPECT_TRUE(fs::is_directory(dir + "/rank-1.lock"));
    EXPECT_FALSE(fs::exists(distributed_rank_path(dir, 1)));

    // A step folder that cannot be made.
    std::ofstream(root_ + "/blocked") << "x";
    // The parent of the requested folder is a regular file, so creating the directory fails
    // whatever the permissions are.
    EXPECT_EQ(thrown_message([&] { distributed_publish_rank(o, list, 2, root_ + "/blocked/step-0", 1); }),
              "autograd_all_reduce_gradients(): cannot create rendezvous directory");
}

TEST_F(Distributed, LocalGradientRefusalsComeBeforeAnyFile) {
    GCTensor* nan = parameter({1, 2}, {2}, {1, std::nan("")});
    GCTensor* inf = parameter({1, 2}, {2}, {std::numeric_limits<double>::infinity(), 0});
    // Two elements but only one gradient value: the length check has to catch this before the
    // buffer is read as two values.
    GCTensor* short_grad = parameter({1, 2}, {2}, {1});
    const struct {
        GCTensor* t;
        const char* message;
    } cases[] = {
        {nan, "autograd_all_reduce_gradients(): gradients must be finite"},
        {inf, "autograd_all_reduce_gradients(): gradients must be finite"},
        {short_grad, "autograd_all_reduce_gradients(): corrupted gradient buffer"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(builtin_test::error_of("autograd_all_reduce_gradients",
                                         {Value::object(c.t), options_value(0, true)}),
                  c.message);
    }
    // Nothing was created under the rendezvous root, not even a claim. A rank refused for its
    // local gradients therefore has not used up its run id and step.
    EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(Distributed, ReducedGradientsAreChargedOnlyDuringTheCall) {
    // The counter is shared by the whole process, so the test compares against its value at the
    // start and does not assume zero.
    const uint64_t before = ag_temporary_bytes_storage();
    GCTensor* peer = parameter({0, 0}, {2}, {1, 3});
    fs::create_directories(step_dir());
    // Rank 1 is published beforehand, so the call for rank 0 finds both files at once and does not
    // depend on the 1 ms timeout.
    distributed_publish_rank(options(1), records({peer}), 2, step_dir(), 1);
    GCTensor* own = parameter({0, 0}, {2}, {3, 5});
    const Value result = builtin_test::call("autograd_all_reduce_gradients", {Value::object(own), options_value(0, true)});
    // The averages over two ranks are (3 + 1) / 2 = 2 and (5 + 3) / 2 = 4, written back into the
    // caller's own gradient.
    EXPECT_EQ(own->grad, (std::vector<double>{2, 4}));
    EXPECT_EQ(result.as_dict()->entries.at("published_bytes").as_num(),
              static_cast<double>(fs::file_size(distributed_rank_path(step_dir(), 0))));
    // The values just written to the gradient remain, but the temporary charge taken for the
    // reduction has been given back.
    EXPECT_EQ(ag_temporary_bytes_storage(), before);

    // A sum that overflows fails in the reduction pass, after the charge.
    DistributedGradientOptions o = options(1, false);
    // A new run id is needed because both ranks of "r" at step 0 have already been claimed above.
    o.run_id = "big";
    GCTensor* big_peer = parameter({0}, {1}, {1e308});
    const std::string dir = root_ + "/run-" + distributed_digest_hex("big") + "/step-0";
    fs::create_directories(dir);
    distributed_publish_rank(o, records({big_peer}), 1, dir, 1);
    GCTensor* big = parameter({0}, {1}, {1e308});
    // Averaging is off on both sides, so the result is the plain sum 1e308 + 1e308 = 2e308, beyond
    // the largest double, although each input is finite and passes the local check.
    GCDict* d = options_value(0, false).as_dict();
    d->entries["run_id"] = Value("big");
    EXPECT_EQ(builtin_test::error_of("autograd_all_reduce_gradients", {Value::object(big), Value::object(d)}),
              "autograd_all_reduce_gradients(): reduced gradient is not finite");
    // A failed reduction leaves the caller's gradient as it was; no infinite or partial result is
    // written back.
    EXPECT_EQ(big->grad, std::vector<double>{1e308});
    // The charge is released on the error path as well, so a failed call does not use up the
    // memory budget of later ones.
    EXPECT_EQ(ag_temporary_bytes_storage(), before);
}

}  // namespace
