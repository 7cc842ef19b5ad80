// ONNX weight file internals: the wire subset's varints and keys, the exact
// bytes of the engine's initializer, and the failures a script cannot
// stage: a non-finite element on save, a write error the file system
// reports, and the emptying of tensors when a load fails after making some.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/autograd/files/weight_file_test_util.h"
#include "stdlib/autograd/files/onnx_model.h"
#include "stdlib/autograd/files/onnx_proto_reader.h"
#include "stdlib/autograd/files/onnx_proto_writer.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_memory.h"
#include "vm/objects.h"

namespace {

using builtin_test::thrown_message;
using namespace ZevoStd;
using Bytes = std::vector<uint8_t>;

// Tests the ONNX weight code from the bottom up: the protobuf reader and writer on hand-made
// bytes, then the model builder and parser, then the save and load builtins on real files. Bytes
// are written out in full where the encoding itself is the point, and a built model is patched
// where a load has to fail. The fixture gives each of its tests a fresh folder and removes it
// afterwards, so counting the folder's entries shows whether a save left anything behind. The
// failing save and load also check that the memory counters return to where they were.
class OnnxWeights : public builtin_test::HeapTest {
protected:
    void SetUp() override {
        char templ[] = "/tmp/zevo_onnx_test_XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        folder_ = templ;
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failed removal instead of throwing, so the base
        // class still gets to tear down the heap.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        HeapTest::TearDown();
    }
    std::string file(const char* name) const { return folder_ + "/" + name; }
    std::size_t entries() const {
        // Counts whatever lies directly in the folder, so a leftover temporary file shows up
        // whatever its name.
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder_)) ++n;
        return n;
    }
    std::string folder_;
};

// The value the reader decodes from bytes, or its message.
std::string decoded(const Bytes& bytes) {
    // The reader gets a start and an end pointer into bytes, which must stay alive while it is
    // used. For an empty vector the two are equal, and the first read is already a truncation.
    OnnxProtoReader r{bytes.data(), bytes.data() + bytes.size(), "f", 1};
    uint64_t v = 0;
    const std::string error = thrown_message([&] { v = r.varint(); });
    return error.empty() ? std::to_string(v) : error;
}

TEST(OnnxProtoReader, Varints) {
    // Each byte carries seven bits, lowest group first: 0x96 0x01 is 22 + (1 << 7) = 150. The
    // tenth byte starts at bit 63, so only its lowest bit fits: 0x01 there gives 2^63, and 0x02
    // overflows. A tenth byte that asks for more is an overflow too, not a truncation, even though
    // the input ends there.
    const struct {
        Bytes bytes;
        const char* expected;
    } cases[] = {
        {{0x00}, "0"},
        {{0x96, 0x01}, "150"},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, "9223372036854775808"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, "18446744073709551615"},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02}, "f(): protobuf varint overflow"},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, "f(): protobuf varint overflow"},
        {{0x80}, "f(): truncated protobuf varint"},
        {{}, "f(): truncated protobuf varint"},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(c.bytes), c.expected) << c.bytes.size();
}

TEST(OnnxProtoReader, KeysAndSkipping) {
    // A key is the field number times 8 plus the wire type. 0x08, 0x12, 0x19 and 0x1D are thus
    // types 0, 2, 1 and 5, the four that can be skipped; 0x0B, 0x0C, 0x0E and 0x0F are field 1
    // with types 3, 4, 6 and 7, and 0x00 is field 0. The nine 0xFF and 0x01 give a length of 2^64
    // - 1, which must be compared with the bytes left, since adding it to a pointer would wrap.
    const struct {
        Bytes bytes;
        const char* expected;  // "" when every field is skipped
    } cases[] = {
        {{0x08, 0x05, 0x12, 0x01, 0x41, 0x19, 1, 2, 3, 4, 5, 6, 7, 8, 0x1D, 1, 2, 3, 4}, ""},
        {{0x0B}, "f(): invalid protobuf field key"},
        {{0x0C}, "f(): invalid protobuf field key"},
        {{0x0E}, "f(): invalid protobuf field key"},
        {{0x0F}, "f(): invalid protobuf field key"},
        {{0x00, 0x00}, "f(): invalid protobuf field key"},
        {{0x12, 0x02, 0x41}, "f(): truncated protobuf field"},
        {{0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, "f(): truncated protobuf field"},
        {{0x19, 1, 2, 3, 4, 5, 6, 7}, "f(): truncated fixed64 field"},
        {{0x1D, 1, 2, 3}, "f(): truncated fixed32 field"},
    };
    for (const auto& c : cases) {
        OnnxProtoReader r{c.bytes.data(), c.bytes.data() + c.bytes.size(), "f", 1};
        // Runs until the input is used up or a field is refused, so the first row passes only if
        // each skip lands exactly on the next key.
        EXPECT_EQ(thrown_message([&] {
                      while (!r.at_end()) r.skip(r.key().wire_type);
                  }),
                  c.expected)
            << static_cast<int>(c.bytes[0]);
    }
}

TEST(OnnxProtoWriter, ShortestVarintsAndEmptyPayloads) {
    OnnxProtoWriter w;
    // 300 is 2 * 128 + 44, so it is written as 0xAC (44 with the continuation bit) and then 0x02.
    w.varint_field(1, 300);
    // An empty payload still writes its key and a zero length, 0x12 0x00; the field is not left
    // out.
    w.bytes(2, "", 0);
    w.varint(UINT64_MAX);
    EXPECT_EQ(w.buffer, (Bytes{0x08, 0xAC, 0x02, 0x12, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                               0x01}));
    EXPECT_EQ(onnx_varint_size(UINT64_MAX), 10u);
    // One byte of key, two of length because 200 is above 127, and 200 of payload make 203.
    EXPECT_EQ(onnx_bytes_field_size(5, 200), 203u);
}

TEST_F(OnnxWeights, ScalarInitializerBytesAndReadBack) {
    GCDict* state = GC::allocate<GCDict>();
    // The dict is rooted so that it and the tensor it holds survive the allocations that follow.
    GCNativeRoot root(state);
    state->entries["w"] = ag_make_tensor("t", {1.0}, {}, false, TensorOp::leaf, {}, 1, TensorDType::float32);
    const Bytes model = onnx_build_model(Value::object(state), 1);
    // Field 5 of the graph, 13 bytes: empty packed dims, FLOAT, "w", 1.0f.
    const Bytes field{0x2A, 0x0D, 0x0A, 0x00, 0x10, 0x01, 0x42, 0x01, 0x77, 0x4A, 0x04, 0x00, 0x00, 0x80, 0x3F};
    // Searched for anywhere in the model, so the test pins the initializer's bytes but not the
    // parts around it.
    EXPECT_NE(std::search(model.begin(), model.end(), field.begin(), field.end()), model.end());
    // The records point into model, so model has to outlive them.
    const std::vector<OnnxWeightRecord> records = onnx_parse_model(model.data(), model.size(), 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "w");
    EXPECT_EQ(records[0].dtype, TensorDType::float32);
    EXPECT_TRUE(records[0].dims.empty());
    // With no dims the product of dims is 1, so a scalar counts as one element of 4 bytes and not
    // as empty.
    EXPECT_EQ(records[0].element_count, 1u);
    ASSERT_EQ(records[0].raw_size, 4u);
    // The record reads the payload where it lies in the model's bytes.
    EXPECT_GE(records[0].raw_data, model.data());
    EXPECT_LT(records[0].raw_data, model.data() + model.size());
}

TEST_F(OnnxWeights, InitializerChecksInOrder) {
    const auto init = [](std::initializer_list<uint8_t> b) { return Bytes(b); };
    // Payloads come without the outer key and length. In the size row, dims [2] of FLOAT need 8
    // bytes but 4 are given. The last row is accepted: dims 2 and 1 add up across both encodings,
    // and data type 16 at two bytes for each of two elements matches the 4 raw bytes.
    const struct {
        Bytes payload;
        const char* expected;
    } cases[] = {
        {init({}), "autograd_load_onnx_weights(): initializer must contain name, data_type, and raw_data"},
        // Nine dims and an empty name: the name is checked first.
        {init({0x0A, 0x09, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0x10, 0x01, 0x42, 0x00, 0x4A, 0x04, 0, 0, 0, 0}),
         "autograd_load_onnx_weights(): tensor names must contain 1..512 UTF-8 bytes"},
        {init({0x0A, 0x09, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0x10, 0x01, 0x42, 0x01, 0x77, 0x4A, 0x04, 0, 0, 0, 0}),
         "autograd_load_onnx_weights(): initializer rank exceeds limit"},
        {init({0x10, 0x07, 0x42, 0x01, 0x77, 0x4A, 0x08, 0, 0, 0, 0, 0, 0, 0, 0}),
         "autograd_load_onnx_weights(): initializer dtype 7 is not supported; expected FLOAT, DOUBLE, FLOAT16, or "
         "BFLOAT16"},
        {init({0x08, 0x00, 0x10, 0x01, 0x42, 0x01, 0x77, 0x4A, 0x00}),
         "autograd_load_onnx_weights(): invalid initializer dimension"},
        {init({0x08, 0x02, 0x10, 0x01, 0x42, 0x01, 0x77, 0x4A, 0x04, 0, 0, 0, 0}),
         "autograd_load_onnx_weights(): initializer raw_data size mismatch"},
        // Unpacked, then packed dims, a later data_type replacing the first.
        {init({0x08, 0x02, 0x0A, 0x01, 0x01, 0x10, 0x07, 0x10, 0x10, 0x42, 0x01, 0x77, 0x4A, 0x04, 0, 0, 0, 0}), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrown_message([&] { onnx_parse_tensor(c.payload.data(), c.payload.size(), 1); }), c.expected);
    }
    // Takes the table's last row, so a new row has to go before it or the dims and dtype expected
    // below no longer fit.
    const Bytes last = cases[std::size(cases) - 1].payload;
    const OnnxWeightRecord r = onnx_parse_tensor(last.data(), last.size(), 1);
    EXPECT_EQ(r.dims, (std::vector<uint64_t>{2, 1}));
    EXPECT_EQ(r.dtype, TensorDType::bfloat16);
}

TEST_F(OnnxWeights, NonFiniteValueRefusedBeforeAnyFileExists) {
    const std::string target = file("w.onnx");
    for (const TensorDType dtype : {TensorDType::float64, TensorDType::float32, TensorDType::float16,
                                    TensorDType::bfloat16}) {
        const weight_file_test::NanState state(dtype);
        // The same path is used for the four dtypes, and the folder is counted once at the end, so
        // a file left by any of the rounds would be seen.
        EXPECT_EQ(builtin_test::error_of("autograd_save_onnx_weights", {state.value(), Value(target.c_str())}),
                  "autograd_save_onnx_weights(): tensor data must be finite");
    }
    EXPECT_EQ(entries(), 0u);
}

// A write the file system refuses part-way (here the file size limit) is a
// failed save: the target keeps its bytes and no temporary stays beside it.
TEST_F(OnnxWeights, LateWriteErrorLeavesTargetUntouched) {
    const std::string target = file("w.onnx");
    { std::ofstream(target) << "old"; }
    GCDict* state = GC::allocate<GCDict>();
    GCNativeRoot root(state);
    state->entries["w"] = ag_make_tensor("t", std::vector<double>(4096, 1.0), {4096}, false, TensorOp::leaf, {}, 1,
                                         TensorDType::float64);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Passing the size limit raises SIGXFSZ, which ends the process by default. Ignored, the
    // signal gives way to a failed write that the save can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit drops, so it can be raised again without privileges. The tensor's 4096 *
    // 8 = 32768 bytes are far past 1024.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error =
        builtin_test::error_of("autograd_save_onnx_weights", {Value::object(state), Value(target.c_str())});
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(error, "autograd_save_onnx_weights(): failed writing file");
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    // The one entry is the target itself, so the temporary file of the failed save is gone.
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(ag_temporary_bytes_storage(), 0u);
}

// A NaN in the second initializer: the first tensor, already made, is
// emptied and its memory charge given back, as is the file's.
TEST_F(OnnxWeights, FailedLoadEmptiesTensorsItMade) {
    const std::string path = file("nan.onnx");
    GCDict* state = GC::allocate<GCDict>();
    GCNativeRoot root(state);
    state->entries["a"] = ag_make_tensor("t", std::vector<double>(1000, 2.0), {1000}, false, TensorOp::leaf, {}, 1,
                                         TensorDType::float32);
    state->entries["b"] = ag_make_tensor("t", {1.0, 3.0}, {2}, false, TensorOp::leaf, {}, 1, TensorDType::float32);
    Bytes model = onnx_build_model(Value::object(state), 1);
    // 3.0f is 0x40400000, stored low byte first. The 2.0f elements of "a" are 00 00 00 40, so a
    // run of them cannot match; the match wanted is the second value of "b".
    const Bytes three{0x00, 0x00, 0x40, 0x40};
    auto at = std::search(model.begin(), model.end(), three.begin(), three.end());
    ASSERT_NE(at, model.end());
    // Changes the pattern to 00 00 C0 7F, which is 0x7FC00000, a quiet NaN. The length stays the
    // same, so the model still parses and the load fails only at the value.
    at[2] = 0xC0;
    at[3] = 0x7F;
    { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(model.data()), model.size()); }
    // Read after the source tensors exist, so equality below means that the 4000 data bytes of the
    // loaded "a" were given back.
    const uint64_t before = tensor_external_bytes_storage().load();
    EXPECT_EQ(builtin_test::error_of("autograd_load_onnx_weights", {Value(path.c_str())}),
              "autograd_load_onnx_weights(): non-finite tensor value is not supported");
    EXPECT_EQ(tensor_external_bytes_storage().load(), before);
    EXPECT_EQ(ag_temporary_bytes_storage(), 0u);
}

}  // namespace
