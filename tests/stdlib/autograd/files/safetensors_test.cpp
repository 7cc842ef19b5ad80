// Safetensors internals: the element encoder and its shared rounding, the
// name and path rules, the exact header text, the strings the header parser
// decodes, and the emptying of tensors when a load fails after building them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/autograd/files/weight_file_test_util.h"
#include "stdlib/autograd/files/safetensors_format.h"
#include "stdlib/autograd/files/safetensors_reader.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_memory.h"
#include "vm/objects.h"

namespace {

using builtin_test::thrown_message;
using namespace ZevoStd;

// Tests the safetensors code in the order a file is made and read: single values to bytes, the
// name and path rules, the header text, the header parser, then the save and load builtins. The
// encoder tests compare bit patterns, since rounding and the sign of zero are what matter there.
// The last two tests work on real files, one changed in the middle of a load and one that must not
// come into being. The load test fills the external byte counter and swaps the shared collection
// callback, and puts both back.
class Safetensors : public builtin_test::HeapTest {};

// The stored pattern of value, or the refusal's message.
std::string encoded(TensorDType dtype, double value) {
    unsigned char out[8] = {};
    const std::string error = thrown_message([&] { safetensors_encode_value(out, dtype, value, "f", 1); });
    // A refusal returns here, so the unsupported dtype in the table below does not reach the size
    // lookup.
    if (!error.empty()) return error;
    const std::size_t size = tensor_dtype_size(dtype);
    uint64_t bits = 0;
    // Copies the stored bytes into the low end of bits, which reads them as one number on a
    // little-endian machine. The printed width is two digits for each byte, so 1.0 as float16
    // gives 0x3C00.
    std::memcpy(&bits, out, size);
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", static_cast<int>(size * 2), static_cast<unsigned long long>(bits));
    return text;
}

TEST(SafetensorsEncoder, RoundingAndRefusals) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The largest float16 is 65504 and the next step would be 65536, so 65520 is the tie that
    // rounds up and out of range. At the other end 2^-25 is half the smallest subnormal and its
    // tie goes to zero. 1 + 2^-11 + 2^-40 loses the 2^-40 in float32 and then ties down to 1,
    // where a single rounding would give 0x3C01. The largest float32 is refused for bfloat16
    // because it rounds up to infinity.
    const struct {
        TensorDType dtype;
        double value;
        const char* expected;
    } cases[] = {
        {TensorDType::float16, 65504.0, "0x7BFF"},
        {TensorDType::float16, 65519.99, "0x7BFF"},
        {TensorDType::float16, 65520.0, "f(): value overflows float16"},
        {TensorDType::float16, -65520.0, "f(): value overflows float16"},
        {TensorDType::float16, 1e39, "f(): value overflows float16"},  // infinite as float32 already
        {TensorDType::float16, std::ldexp(1.0, -25), "0x0000"},
        // Just above in float32; a double only just above rounds to 2^-25 first.
        {TensorDType::float16, std::nextafter(std::ldexp(1.0f, -25), 1.0f), "0x0001"},
        {TensorDType::float16, std::nextafter(std::ldexp(1.0, -25), 1.0), "0x0000"},
        {TensorDType::float16, std::ldexp(1.0, -14), "0x0400"},
        {TensorDType::float16, -0.0, "0x8000"},
        {TensorDType::float16, 1.0, "0x3C00"},
        // Two roundings: to float32 first, and that tie then goes to even.
        {TensorDType::float16, 1.0 + std::ldexp(1.0, -11) + std::ldexp(1.0, -40), "0x3C00"},
        {TensorDType::bfloat16, 1.0, "0x3F80"},
        {TensorDType::bfloat16, -0.0, "0x8000"},
        {TensorDType::bfloat16, 3.4028234663852886e38, "f(): value overflows bfloat16"},
        {TensorDType::bfloat16, 1e39, "f(): value overflows bfloat16"},
        {TensorDType::float32, 1e39, "f(): value overflows float32"},
        {TensorDType::float32, 0.1, "0x3DCCCCCD"},
        {TensorDType::float64, -0.0, "0x8000000000000000"},
        {TensorDType::float64, 5e-324, "0x0000000000000001"},
        {TensorDType::float64, nan, "f(): tensor data must be finite"},
        {TensorDType::float32, -INFINITY, "f(): tensor data must be finite"},
        {TensorDType::float16, nan, "f(): tensor data must be finite"},
        {TensorDType::bfloat16, INFINITY, "f(): tensor data must be finite"},
        {static_cast<TensorDType>(4), 1.0, "f(): unsupported tensor dtype"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encoded(c.dtype, c.value), c.expected) << static_cast<int>(c.dtype) << " " << c.value;
    }
}

TEST(SafetensorsEncoder, EveryHalfPatternRoundTrips) {
    // The counter is wider than the pattern: a uint16_t would wrap from 65535 to 0 and the loop
    // would not end.
    for (uint32_t bits = 0; bits < 65536; ++bits) {
        const auto h = static_cast<uint16_t>(bits);
        unsigned char stored[2];
        std::memcpy(stored, &h, 2);
        const double v = safetensors_decode<TensorDType::float16>(stored);
        unsigned char out[2] = {};
        const std::string error =
            thrown_message([&] { safetensors_encode_value(out, TensorDType::float16, v, "f", 1); });
        // An exponent of all ones means infinity or NaN: 2 signs times 1024 fractions, 2048
        // patterns, must be refused. The other 63488 are finite and fit float32 exactly, so the
        // step through float32 loses nothing.
        if ((h & 0x7C00) == 0x7C00) {
            EXPECT_EQ(error, "f(): tensor data must be finite") << bits;
        } else {
            // An assertion, because after an unexpected refusal the bytes in out would say nothing
            // about the encoding.
            ASSERT_EQ(error, "") << bits;
            // Compares bytes and not values, so 0x8000 coming back as 0x0000 counts as a failure.
            EXPECT_EQ(std::memcmp(out, stored, 2), 0) << bits;
        }
    }
}

TEST(SafetensorsRules, NamesAndPaths) {
    // One text goes through both rules, which differ in the length limit and the reserved name.
    // That name is matched whole, so a trailing space makes it an ordinary one. Control bytes such
    // as 0x01 and 0x7F are allowed in both; NUL is not.
    const struct {
        std::string text;
        const char* name_error;
        const char* path_error;
    } cases[] = {
        {"", "f(): tensor names must contain 1..512 UTF-8 bytes", "f(): path must contain 1..32768 UTF-8 bytes"},
        {std::string(512, 'n'), "", ""},
        {std::string(513, 'n'), "f(): tensor names must contain 1..512 UTF-8 bytes", ""},
        {std::string(32768, 'p'), "f(): tensor names must contain 1..512 UTF-8 bytes", ""},
        {std::string(32769, 'p'), "f(): tensor names must contain 1..512 UTF-8 bytes",
         "f(): path must contain 1..32768 UTF-8 bytes"},
        {"__metadata__", "f(): '__metadata__' is a reserved tensor name", ""},
        {"__metadata__ ", "", ""},
        {"\xC3\xA9", "", ""},
        {"\xC3", "f(): tensor names must be valid UTF-8 without NUL bytes",
         "f(): path must be valid UTF-8 without NUL bytes"},
        {std::string("a\0b", 3), "f(): tensor names must be valid UTF-8 without NUL bytes",
         "f(): path must be valid UTF-8 without NUL bytes"},
        {"a b/c.d\x01\x7F", "", ""},
    };
    for (const auto& c : cases) {
        // Prints the length on failure, since the text can be 32769 characters long.
        EXPECT_EQ(thrown_message([&] { safetensors_validate_name("f", c.text, 1); }), c.name_error) << c.text.size();
        EXPECT_EQ(thrown_message([&] { safetensors_validate_path("f", c.text, 1); }), c.path_error) << c.text.size();
    }
}

std::vector<SafetensorsSaveRecord> with_offsets(std::vector<SafetensorsSaveRecord> records) {
    uint64_t offset = 0;
    for (SafetensorsSaveRecord& r : records) {
        // Lays the tensors end to end in the given order, from 0 and without gaps. In the next
        // test, two float32 values take [0,8] and six float16 values [8,20].
        r.data_begin = offset;
        offset += r.tensor->host.bytes.size();
        r.data_end = offset;
    }
    return records;
}

TEST_F(Safetensors, HeaderTextIsExact) {
    Value bias = ag_make_tensor("t", {1, 2}, {2}, false, TensorOp::leaf, {}, 1, TensorDType::float32);
    Value weight = ag_make_tensor("t", {1, 2, 3, 4, 5, 6}, {2, 3}, false, TensorOp::leaf, {}, 1, TensorDType::float16);
    // The JSON text is 118 bytes long, and two trailing spaces bring it to 120, the next multiple
    // of 8.
    const std::string example =
        safetensors_build_header(with_offsets({{"bias", bias.as_tensor()}, {"weight", weight.as_tensor()}}), 1);
    EXPECT_EQ(example,
              "{\"bias\":{\"dtype\":\"F32\",\"shape\":[2],\"data_offsets\":[0,8]},"
              "\"weight\":{\"dtype\":\"F16\",\"shape\":[2,3],\"data_offsets\":[8,20]}}  ");
    EXPECT_EQ(example.size(), 120u);

    // A scalar has an empty shape but still takes one element, 8 bytes here. Its 53 bytes of JSON
    // get three spaces, which makes 56.
    Value s = ag_make_tensor("t", {2}, {}, false, TensorOp::leaf, {}, 1, TensorDType::float64);
    EXPECT_EQ(safetensors_build_header(with_offsets({{"s", s.as_tensor()}}), 1),
              "{\"s\":{\"dtype\":\"F64\",\"shape\":[],\"data_offsets\":[0,8]}}   ");

    Value b = ag_make_tensor("t", {2}, {1}, false, TensorOp::leaf, {}, 1, TensorDType::bfloat16);
    const std::string escaped = safetensors_build_header(
        with_offsets({{"q\"b\\s/n\n\x01\x1F\b\t\f\r\x7F\xC3\xA9", b.as_tensor()}}), 1);
    const std::string expected = "{\"q\\\"b\\\\s/n\\n\\u0001\\u001f\\b\\t\\f\\r\x7F\xC3\xA9\":{\"dtype\":\"BF16\"";
    EXPECT_EQ(escaped.substr(0, expected.size()), expected);
    // The text after the dtype is not compared, so the padding gets its own check.
    EXPECT_EQ(escaped.size() % 8, 0u);
}

TEST(SafetensorsParser, DecodesNamesAndKeepsHeaderOrder) {
    const std::string header =
        "{\"__metadata__\":{\"a\":\"b\"},\"z\\ud83d\\ude00\":{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":[4,8]},"
        "\"\\u00e9\\/\\\"\\t\":{\"data_offsets\":[0,4],\"shape\":[],\"dtype\":\"BF16\"}}";
    // The second entry's byte range is wrong for BF16 on purpose: only the
    // first reaches the record list.
    EXPECT_EQ(thrown_message([&] { SafetensorsHeaderParser(header, 1).parse(); }),
              "autograd_load_safetensors(): tensor '\xC3\xA9/\"\t' byte range does not match its dtype and shape");
    std::string good = header;
    // The first entry has [4,8], so the search finds the second entry's range. The new text has
    // the same length.
    good.replace(good.find("[0,4]"), 5, "[0,2]");
    const std::vector<SafetensorsRecord> records = SafetensorsHeaderParser(good, 1).parse();
    // Two records from three header entries: the metadata entry gives none. Order follows the
    // header and not the offsets, since the first record's data begins at 4 and the second's at 0.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "z\xF0\x9F\x98\x80");
    EXPECT_EQ(records[0].element_count, 1u);
    EXPECT_EQ(records[1].name, "\xC3\xA9/\"\t");
    EXPECT_EQ(records[1].dtype, TensorDType::bfloat16);
    EXPECT_TRUE(records[1].shape.empty());
}

std::string temp_file(const std::string& bytes) {
    // mkstemp fills in the Xs and creates the file, so the name is reserved from here on; the
    // caller has to unlink it.
    char name[] = "/tmp/zevo_safetensors_test_XXXXXX";
    const int fd = ::mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    return name;
}

// The collection callback a load's preflight runs when memory is short:
// it gives the charge back, as a collection would, and touches the file.
struct TouchOnCollect {
    GCTensor* hog = nullptr;
    std::string path;
    static void run(void* self) {
        auto* t = static_cast<TouchOnCollect*>(self);
        // Frees the room the load was short of, so that the load can go on and reach its check of
        // the file.
        ag_release_bytes(t->hog, t->hog->charged_bytes);
        // Keeps the access time and sets the modification time to 12345 s and 678 ns. The bytes
        // and the size do not change, so the load can notice this only by the file times.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
        ::utimensat(AT_FDCWD, t->path.c_str(), times, 0);
    }
};

TEST_F(Safetensors, LoadThatFailsAfterBuildingEmptiesEverything) {
    Value a = ag_make_tensor("t", {1, 2, 3}, {3}, false, TensorOp::leaf, {}, 1, TensorDType::float32);
    Value b = ag_make_tensor("t", {4, 5}, {2}, false, TensorOp::leaf, {}, 1, TensorDType::float64);
    Value c = ag_make_tensor("t", {6}, {1}, false, TensorOp::leaf, {}, 1, TensorDType::float16);
    // The empty temporary file reserves a unique base name, and the save writes to that name plus
    // a suffix. Both files are removed at the end; the 12 cut off there is the length of the
    // suffix.
    const std::string path = temp_file("") + ".safetensors";
    GCDict* state = GC::allocate<GCDict>();
    GCNativeRoot root(state);
    state->entries["a"] = a;
    state->entries["b"] = b;
    state->entries["c"] = c;
    const double size =
        builtin_test::call("autograd_save_safetensors", {Value::object(state), Value(path.c_str())}).as_num();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The save returns the size of the file in bytes, and it must agree with what the file system
    // reports.
    EXPECT_EQ(size, static_cast<double>(st.st_size));

    // Memory looks short until the callback runs; by then the file has a
    // new time, so all three tensors are built before the final check fails.
    TouchOnCollect hook;
    hook.hog = GC::allocate<GCTensor>();
    GCNativeRoot hog_root(hook.hog);
    hook.path = path;
    const uint64_t before = tensor_external_bytes_storage().load();
    // 40 bytes stay free: less than the 30 data bytes and 24 scratch bytes.
    ag_reserve_bytes(hook.hog, ag_max_external_bytes() - before - 40, "t", 1);
    AgGcCallback& callback = ag_gc_callback_storage();
    void*& context = ag_gc_callback_context_storage();
    const AgGcCallback old_callback = callback;
    // Both old values are kept, because the new context is a local that must not stay registered
    // once the test returns.
    void* const old_context = context;
    callback = &TouchOnCollect::run;
    context = &hook;
    const std::string error = builtin_test::error_of("autograd_load_safetensors", {Value(path.c_str())});
    callback = old_callback;
    context = old_context;
    EXPECT_EQ(error, "autograd_load_safetensors(): file changed while loading");
    // The hog's charge was released by the callback, so equality means that the three built
    // tensors were uncharged as well.
    EXPECT_EQ(tensor_external_bytes_storage().load(), before);
    EXPECT_EQ(ag_temporary_bytes_storage(), 0u);
    ::unlink(path.c_str());
    ::unlink(path.substr(0, path.size() - 12).c_str());
}

TEST_F(Safetensors, NonFiniteValueRefusedBeforeAnyFileExists) {
    char folder[] = "/tmp/zevo_safetensors_dir_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string target = std::string(folder) + "/w.safetensors";
    for (const TensorDType dtype : {TensorDType::float64, TensorDType::float32, TensorDType::float16,
                                    TensorDType::bfloat16}) {
        const weight_file_test::NanState state(dtype);
        EXPECT_EQ(builtin_test::error_of("autograd_save_safetensors", {state.value(), Value(target.c_str())}),
                  "autograd_save_safetensors(): tensor data must be finite");
    }
    // rmdir removes only an empty folder, so this one call both cleans up and proves that neither
    // the target nor a temporary file was left.
    EXPECT_EQ(::rmdir(folder), 0) << "the folder is not empty";
}

}  // namespace
