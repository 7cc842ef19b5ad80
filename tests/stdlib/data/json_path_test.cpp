// JSON paths, set/delete on copies, deep copy and merge patch.

#include <gtest/gtest.h>

#include <string>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/json_io.h"
#include "stdlib/data/json_path.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using builtin_test::num;
using builtin_test::str;

// Checks path lookup, changes by path, and merge patches on JSON values, mostly through the
// builtins called by name. js builds the inputs from text and compact writes results back as text
// for comparison. Lookups return the document's own objects, while set, delete and merge patch
// work on copies, so those tests write out the inputs before and after the call. Where it matters
// whether two values are one object or two, their bits are compared.
class JsonPath : public builtin_test::HeapTest {};

Value js(const char* text) { return ZevoStd::json_parse_document(text, 1); }
std::string compact(Value v) { return ZevoStd::json_stringify_value(v); }

TEST_F(JsonPath, LookupFollowsTheGrammar) {
    // The keys are chosen to be awkward in a path: a dot, a quote, a dollar sign, a closing
    // bracket, a tab and an empty name.
    Value doc = js("{\"a\":{\"b\":[10,{\"c d\":\"x\"}]},\"x.y\":1,\"q'\":2,\"n\":null,\"$\":3,\"e]\":4,"
                   "\"t\\tk\":5,\"\":6}");
    // The leading $ is optional, yet "$.$" still finds the key named $. A key with a dot needs the
    // quoted form, since x.y would mean two steps. Leading zeros in an index are ignored, so [01]
    // is the second element. A step that does not suit its container, such as an index into a
    // dict, counts as absent and is not an error.
    struct Case {
        const char* path;
        const char* found;  // compact JSON, or nullptr when absent
    } cases[] = {
        {"", nullptr},  // root: checked separately below
        {"a.b[0]", "10"},
        {"$.a.b[0]", "10"},
        {"$[\"a\"].b", "[10,{\"c d\":\"x\"}]"},
        {"a.b[1][\"c d\"]", "\"x\""},
        {"a.b[1]['c d']", "\"x\""},
        {"a.b[01]", "{\"c d\":\"x\"}"},
        {"[\"x.y\"]", "1"},
        {"[\"q'\"]", "2"},
        {"['q\\'']", "2"},
        {"['t\\tk']", "5"},
        {"[\"\"]", "6"},
        {"e]", "4"},
        {"$.$", "3"},
        {"n", "null"},
        {"a.b[2]", nullptr},
        {"a.z", nullptr},
        {"a.b.c", nullptr},
        {"a.b[1].c d", "\"x\""},  // unquoted names may hold spaces
        {"a[0]", nullptr},
        // absent first: the later syntax error is never read
        {"zz..c", nullptr},
    };
    for (const Case& c : cases) {
        if (!*c.path) continue;
        Value got = call("json_path", {doc, str(c.path), str("DEFAULT")});
        EXPECT_EQ(compact(got), c.found ? c.found : "\"DEFAULT\"") << c.path;
        // A key that holds null exists, so "n" gives true here and null above, not the default.
        EXPECT_EQ(call("json_has_path", {doc, str(c.path)}).is_true(), c.found != nullptr) << c.path;
    }
    for (const char* root : {"", "$"}) {
        // Equal bits mean the root itself came back and not a copy.
        EXPECT_EQ(call("json_path", {doc, str(root)}).bits, doc.bits);
        EXPECT_EQ(call("json_path", {num(5), str(root)}).as_num(), 5);
    }
    // The found container is the root's own object, not a copy.
    EXPECT_EQ(call("dict_get_path", {doc, str("a")}).bits, doc.as_dict()->entries["a"].bits);
    EXPECT_TRUE(call("json_path", {doc, str("n"), num(1)}).is_nil());
    EXPECT_TRUE(call("json_path", {doc, str("missing")}).is_nil());
    Value arr = js("[[1,2],3]");
    EXPECT_EQ(call("json_path", {arr, str("[0][1]")}).as_num(), 2);
    // After a closing bracket a name may follow without a dot.
    EXPECT_EQ(compact(call("json_path", {js("[{\"b\":7}]"), str("[0]b")})), "7");
}

TEST_F(JsonPath, SyntaxErrorsNameTheCaller) {
    // Offsets are zero-based bytes in the path: in "a.." the second name should start at byte 2.
    // The index 18446744073709551616 is 2^64, one more than 64 bits can hold.
    struct Case {
        const char* path;
        const char* message;
    } cases[] = {
        {"$a", "expected . or [ after $"},
        {"a..", "expected key at byte 2"},
        {"a.", "expected key at byte 2"},
        {".[0]", "expected key at byte 1"},
        {"a[", "expected array index at byte 2"},
        {"a[-1]", "expected array index at byte 2"},
        {"a[1x]", "expected ] after array index"},
        {"a[1", "expected ] after array index"},
        {"a[18446744073709551616]", "array index is too large"},
        {"a[\"k", "unterminated quoted key"},
        {"a[\"k\\", "unfinished escape in quoted key"},
        {"a[\"k\"x", "expected ] after quoted key"},
        {"a['k'", "expected ] after quoted key"},
    };
    // The key a must exist, because a lookup stops at an absent step and would never read the
    // faulty part behind it.
    Value doc = js("{\"a\":{\"k\":1}}");
    for (const Case& c : cases) {
        for (const char* name : {"json_path", "dict_get_path", "json_has_path", "json_delete_path"}) {
            // Here each name reports itself, so dict_get_path does not fall back to the name
            // json_path.
            EXPECT_EQ(error_of(name, {doc, str(c.path)}, 4), std::string(name) + "(): " + c.message) << c.path;
        }
        EXPECT_EQ(error_of("json_set_path", {doc, str(c.path), num(1)}), std::string("json_set_path(): ") + c.message);
    }
    // The largest index is still an index.
    EXPECT_TRUE(call("json_path", {doc, str("a[18446744073709551615]")}).is_nil());
    // Lookup stops at an absent step; set and delete read the whole path.
    Value five = js("{\"a\":5}");
    // a holds a number, so the step b is absent and the double dot behind it is never read.
    EXPECT_TRUE(call("json_path", {five, str("a.b..c")}).is_nil());
    EXPECT_EQ(error_of("json_set_path", {five, str("a.b..c"), num(1)}), "json_set_path(): expected key at byte 4");
    EXPECT_EQ(error_of("json_delete_path", {five, str("a.b..c")}), "json_delete_path(): expected key at byte 4");
    EXPECT_NE(error_of("json_path", {doc, num(1)}), "");
    EXPECT_NE(error_of("json_path", {doc}), "");
}

TEST_F(JsonPath, SetBuildsMissingContainersOnACopy) {
    // Missing steps are created by kind, a dict for a name and an array for an index: "a.b[2]" on
    // an empty dict makes b an array padded with two nulls. A container of the wrong kind is
    // replaced and its content lost, so setting a.k turns the array [1] into a dict. The empty
    // path and "$" replace the whole document.
    struct Case {
        const char* root;
        const char* path;
        const char* result;
    } cases[] = {
        {"{}", "a.b[2]", "{\"a\":{\"b\":[null,null,\"x\"]}}"},
        {"5", "a", "{\"a\":\"x\"}"},
        {"[1,2]", "[3]", "[1,2,null,\"x\"]"},
        {"[1,2]", "[0]", "[\"x\",2]"},
        {"{\"a\":[1]}", "a.k", "{\"a\":{\"k\":\"x\"}}"},
        {"{\"a\":{\"k\":1}}", "a[1]", "{\"a\":[null,\"x\"]}"},
        {"{\"a\":7}", "", "\"x\""},
        {"{\"a\":7}", "$", "\"x\""},
    };
    for (const Case& c : cases) {
        Value root = js(c.root);
        std::string before = compact(root);
        Value out = call("json_set_path", {root, str(c.path), str("x")});
        EXPECT_EQ(compact(out), c.result) << c.root << " " << c.path;
        EXPECT_EQ(compact(root), before);
    }
    Value inner = js("[1]");
    Value out = call("json_set_path", {js("{}"), str("k"), inner});
    EXPECT_NE(out.as_dict()->entries["k"].bits, inner.bits);  // stored as a copy
    // 16777216 is the first index past the limit. Since the gap would be filled with nulls, a
    // short path could otherwise demand a huge array.
    EXPECT_EQ(error_of("json_set_path", {js("[]"), str("[16777216]"), num(1)}, 3),
              "json_set_path(): array index 16777216 is too large to grow the array (limit 16777215)");
    // With this index the needed size, index plus one, would wrap to zero in 64 bits, so the limit
    // has to be tested on the index itself.
    EXPECT_EQ(error_of("json_set_path", {js("[]"), str("[18446744073709551615]"), num(1)}, 3),
              "json_set_path(): array index 18446744073709551615 is too large to grow the array (limit 16777215)");
}

TEST_F(JsonPath, DeleteWorksOnACopy) {
    // Deleting an array element closes the gap, so [1,2,3] becomes [1,3]. A container that becomes
    // empty stays in place, an absent path changes nothing, and deleting the root gives null.
    struct Case {
        const char* root;
        const char* path;
        const char* result;
    } cases[] = {
        {"[1,2,3]", "[1]", "[1,3]"},
        {"{\"a\":{\"b\":1}}", "a.b", "{\"a\":{}}"},
        {"{\"a\":1}", "zz", "{\"a\":1}"},
        {"{\"a\":1}", "a.b", "{\"a\":1}"},
        {"[1]", "[5]", "[1]"},
        {"{\"a\":[[1,2]]}", "a[0][0]", "{\"a\":[[2]]}"},
        {"{\"a\":1}", "", "null"},
        {"{\"a\":1}", "$", "null"},
    };
    for (const Case& c : cases) {
        Value root = js(c.root);
        std::string before = compact(root);
        EXPECT_EQ(compact(call("json_delete_path", {root, str(c.path)})), c.result) << c.root << " " << c.path;
        EXPECT_EQ(compact(root), before);
    }
}

TEST_F(JsonPath, MergePatch) {
    // Null in a patch removes a key, a dict is merged step by step, and anything else, arrays
    // included, replaces the old value whole. A target that is not a dict counts as an empty one,
    // so patching 5 keeps only what the patch adds. Nulls inside new nested dicts are dropped as
    // well, which leaves c as an empty dict.
    struct Case {
        const char* target;
        const char* patch;
        const char* result;
    } cases[] = {
        {"{\"a\":1,\"b\":2}", "{\"a\":null,\"c\":3}", "{\"b\":2,\"c\":3}"},
        {"{\"a\":1}", "[1,2]", "[1,2]"},
        {"{\"a\":1}", "7", "7"},
        {"{\"a\":1}", "null", "null"},
        {"5", "{\"a\":{\"b\":null,\"c\":{\"d\":null}},\"e\":null}", "{\"a\":{\"c\":{}}}"},
        {"{\"a\":{\"x\":1,\"y\":2}}", "{\"a\":{\"y\":null,\"z\":3}}", "{\"a\":{\"x\":1,\"z\":3}}"},
        {"{\"a\":[1,2]}", "{\"a\":[3]}", "{\"a\":[3]}"},
        {"{\"a\":1}", "{\"missing\":null}", "{\"a\":1}"},
    };
    for (const Case& c : cases) {
        Value target = js(c.target);
        Value patch = js(c.patch);
        // Both arguments are written out beforehand, since neither the target nor the patch may
        // change.
        std::string t0 = compact(target), p0 = compact(patch);
        Value out = call("json_merge_patch", {target, patch});
        // Compare by a key-sorted layout: dictionary order is the map's own.
        EXPECT_EQ(ZevoStd::json_pretty_value(out, 0, 0), ZevoStd::json_pretty_value(js(c.result), 0, 0))
            << c.target << " + " << c.patch;
        EXPECT_EQ(compact(target), t0);
        EXPECT_EQ(compact(patch), p0);
    }
    // The result shares no container with its arguments.
    Value target = js("{\"keep\":[1]}");
    Value patch = js("{\"arr\":[2]}");
    Value out = call("json_merge_patch", {target, patch});
    // The patch does not mention "keep", yet its array must still be copied: a later change to the
    // result would otherwise reach the target.
    EXPECT_NE(out.as_dict()->entries["keep"].bits, target.as_dict()->entries["keep"].bits);
    EXPECT_NE(out.as_dict()->entries["arr"].bits, patch.as_dict()->entries["arr"].bits);
}

TEST_F(JsonPath, DeepWalksStopOnSelfContainingValues) {
    Value loop = js("{\"a\":1}");
    loop.as_dict()->entries["self"] = loop;
    // One message covers both causes here, whereas the JSON writers tell a cycle from plain depth.
    const char* message = "(): value is nested more than 1000 levels deep or contains itself";
    EXPECT_EQ(error_of("json_set_path", {loop, str("a"), num(2)}, 6), std::string("json_set_path") + message);
    // The value being stored is copied too, so a cycle in it fails just as one in the root does.
    EXPECT_EQ(error_of("json_set_path", {js("{}"), str("a"), loop}), std::string("json_set_path") + message);
    EXPECT_EQ(error_of("json_delete_path", {loop, str("a")}), std::string("json_delete_path") + message);
    EXPECT_EQ(error_of("json_merge_patch", {loop, js("{}")}), std::string("json_merge_patch") + message);
    EXPECT_EQ(error_of("json_merge_patch", {js("{}"), loop}), std::string("json_merge_patch") + message);
    // Lookups through a loop are fine: they follow only the path.
    EXPECT_EQ(call("json_path", {loop, str("self.self.self.a")}).as_num(), 1);
    // Shared tensors and strings stay shared in copies.
    Value s = str("shared");
    GCArray* a = GC::allocate<GCArray>();
    a->elements.push_back(s);
    Value copy = ZevoStd::json_deep_copy(Value::object(a));
    EXPECT_NE(copy.bits, Value::object(a).bits);
    EXPECT_EQ(copy.as_array()->elements[0].bits, s.bits);
}

}  // namespace
