// The input encoder of isolated tasks (its text, its refusals and limits)
// and the snapshot file writer (names, skipping taken names, mode).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "vm/gc.h"
#include "platform/environment.h"
#include "stdlib/async/json_snapshot.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/host/host_test_util.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace {

using ZevoStd::AsyncJsonSnapshotEncoder;

// The encoder's text, or its message.
std::string encode(const Value& v) {
    // A new encoder for each call starts with empty text and fresh counts. The 3 is a source line
    // number, which a refusal must carry back, as the catch below checks.
    AsyncJsonSnapshotEncoder encoder(3);
    try {
        encoder.encode(v, 0);
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.line, 3);
        return "error: " + e.message;
    }
    return encoder.out;
}

Value parse(const char* json) { return builtin_test::call("json_parse", {Value::string(json)}); }

GCArray* array() { return GC::allocate<GCArray>(); }

// count empty arrays, each inside the next; the outermost is returned.
Value nested(int count, const Value& innermost) {
    Value v = innermost;
    for (int i = 0; i < count; ++i) {
        GCArray* a = array();
        // A nil innermost value is left out, so the innermost array stays empty: nested(2, nil) is
        // [[]], while nested(2, 1) is [[1]].
        if (i > 0 || !v.is_nil()) a->elements.push_back(v);
        v = Value::object(a);
    }
    return v;
}

class SnapshotEncoder : public builtin_test::HeapTest {};

// Only quotes, backslashes and bytes below 0x20 are escaped here, with the short form where JSON
// has one. 0x7f and 0xff go through as raw bytes, so a string need not be valid UTF-8.
TEST_F(SnapshotEncoder, PlainValues) {
    struct Case {
        Value value;
        std::string text;
    } cases[] = {
        {Value::nil(), "null"},
        {Value::boolean(true), "true"},
        {Value::boolean(false), "false"},
        {Value::number(3.0), "3"},
        {Value::number(0.1), "0.1"},
        {Value::number(-2.5e-300), "-2.5e-300"},
        {parse("[1, {\"a\": true}]"), "[1,{\"a\":true}]"},
        {Value::string(std::string("\x01\x7f\t\x1b", 4)), std::string("\"\\u0001\x7f\\t\\u001b\"")},
        {Value::string("q\"b\\\b\f\n\r\xff"), "\"q\\\"b\\\\\\b\\f\\n\\r\xff\""},
        {Value::string(std::string("\0", 1)), "\"\\u0000\""},
    };
    for (const Case& c : cases) EXPECT_EQ(encode(c.value), c.text) << c.text;
}

// A container is refused only when met again inside itself. Using inner twice side by side is fine
// and writes it out twice, so the encoder has to forget a container once it has left it.
TEST_F(SnapshotEncoder, SharedContainersRepeatButCyclesFail) {
    GCArray* inner = array();
    inner->elements.push_back(Value::number(1));
    GCArray* outer = array();
    outer->elements = {Value::object(inner), Value::object(inner)};
    EXPECT_EQ(encode(Value::object(outer)), "[[1],[1]]");

    // Closes the loop outer, inner, outer, so the cycle is found two levels down and not just in
    // an array that holds itself directly.
    inner->elements.push_back(Value::object(outer));
    EXPECT_EQ(encode(Value::object(outer)), "error: async_zevo(): input contains a cyclic array or dict");
    GCDict* d = GC::allocate<GCDict>();
    d->entries["self"] = Value::object(d);
    EXPECT_EQ(encode(Value::object(d)), "error: async_zevo(): input contains a cyclic array or dict");
}

TEST_F(SnapshotEncoder, RefusedValues) {
    const std::string only = "error: async_zevo(): input supports only nil, bool, finite number, string, array, and dict values";
    const std::string non_finite = "error: async_zevo(): input contains a non-finite number";
    // The infinity sits inside an array to show that elements are checked like a top-level value.
    GCArray* holder = array();
    holder->elements.push_back(Value::number(INFINITY));
    EXPECT_EQ(encode(Value::object(holder)), non_finite);
    EXPECT_EQ(encode(Value::number(NAN)), non_finite);
    EXPECT_EQ(encode(Value::number(-INFINITY)), non_finite);
    EXPECT_EQ(encode(Value::object(GC::allocate<GCInstance>())), only);
}

TEST_F(SnapshotEncoder, DepthAndCountLimits) {
    // 129 arrays: the innermost sits at depth 128.
    EXPECT_EQ(encode(nested(129, Value::nil())), std::string(129, '[') + std::string(129, ']'));
    // The outermost array is at depth 0, so a number inside the 129th array would be at depth 129,
    // one past the limit.
    EXPECT_EQ(encode(nested(129, Value::number(1))), "error: async_zevo(): input exceeds JSON nesting limit");

    GCArray* numbers = array();
    // The array counts as a value too: with 999999 numbers that makes 1000000, the most allowed,
    // and the number pushed below is one too many.
    numbers->elements.assign(999999, Value::number(7));
    // Two brackets, 999999 digits and 999998 commas make 1999999 bytes.
    EXPECT_EQ(encode(Value::object(numbers)).size(), 2 + 999999 * 2 - 1);
    numbers->elements.push_back(Value::number(7));
    EXPECT_EQ(encode(Value::object(numbers)), "error: async_zevo(): input exceeds JSON node limit");
    // The count is judged before the value: the 1000001st value is a
    // function-like object, still the node message.
    numbers->elements.back() = Value::object(GC::allocate<GCInstance>());
    EXPECT_EQ(encode(Value::object(numbers)), "error: async_zevo(): input exceeds JSON node limit");
}

TEST_F(SnapshotEncoder, TextOfExactly64MiBPasses) {
    // The two bytes left free are for the quotes. The letter a needs no escape, so the text comes
    // to exactly kMaxBytes, and one more letter exceeds it.
    const std::string body(AsyncJsonSnapshotEncoder::kMaxBytes - 2, 'a');
    AsyncJsonSnapshotEncoder fits(1);
    fits.encode(Value::string(body), 0);
    EXPECT_EQ(fits.out.size(), AsyncJsonSnapshotEncoder::kMaxBytes);
    EXPECT_EQ(encode(Value::string(body + "a")), "error: async_zevo(): input exceeds 64 MiB JSON snapshot limit");
}

// Based on the plain gtest fixture, since the file writer is given strings and a line number and
// no engine values.
class SnapshotFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before the next line overwrites it, because TearDown puts this value back.
        saved_ = zevo_env_get("TMPDIR");
        zevo_env_set("TMPDIR", temp_.root());
    }
    void TearDown() override { zevo_env_set("TMPDIR", saved_.value_or("")); }

    host_test::ScratchDir temp_;
    std::optional<std::string> saved_;
};

TEST_F(SnapshotFiles, NamesCannotBeForeseen) {
    // Names made from the pid and a counter could be taken in advance by
    // anyone sharing the temporary folder; every one of them is.
    const std::string head = "zevo_async_isolate_" + std::to_string(getpid()) + "_";
    for (int n = 0; n < 300; ++n) {
        temp_.put(head + std::to_string(n) + ".json", "theirs");
        temp_.put(head + std::to_string(n) + ".zevo", "theirs");
    }
    const std::string first = ZevoStd::async_write_snapshot_temp("one", ".json", 1);
    // Empty content must still produce a file, which is checked below along with its mode.
    const std::string second = ZevoStd::async_write_snapshot_temp("", ".zevo", 1);
    EXPECT_EQ(std::filesystem::path(first).parent_path(), temp_.root());
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second}) {
        const std::string name = std::filesystem::path(path).filename();
        EXPECT_EQ(name.rfind("zevo_", 0), 0u) << name;
        EXPECT_EQ(name.rfind(head, 0), std::string::npos) << name;
        struct stat st;
        // lstat does not follow links, so a symbolic link at this path would fail the regular-file
        // check instead of being judged by its target.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask removes the file type bits; what remains must be read and write for the owner
        // and nothing for others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(first.substr(first.size() - 5), ".json");
    EXPECT_EQ(second.substr(second.size() - 5), ".zevo");
    auto content = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(content(first), "one");
    EXPECT_EQ(content(second), "");
    // A file already there under a predictable name must keep its content, so the writer has
    // neither reused nor truncated it.
    EXPECT_EQ(content(temp_.path(head + "0.json")), "theirs");
}

TEST_F(SnapshotFiles, UncreatableFolderFails) {
    // The folder is never created, so opening a file in it has to fail whatever name is chosen.
    zevo_env_set("TMPDIR", temp_.path("missing"));
    try {
        ZevoStd::async_write_snapshot_temp("x", ".json", 9);
        // Reached only if nothing was thrown; without it the test would pass silently in that
        // case.
        ADD_FAILURE() << "no error";
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "async_zevo(): cannot create isolated snapshot file");
        // The line passed to the writer must come back in the error, so that the failure is
        // reported at the script's call.
        EXPECT_EQ(e.line, 9);
    }
}

}  // namespace
