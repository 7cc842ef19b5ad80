// Schema validation messages and paths, and the JSON Schema conversion.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/json_io.h"
#include "stdlib/data/schema.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using builtin_test::num;
using builtin_test::str;

// Runs schema validation and the conversion to JSON Schema on small JSON texts and compares whole
// results. Validation cases go through one helper that calls both validating builtins, so the
// error list and the yes-or-no answer are checked together. Errors are strings that start with a
// path from the root, written $, and they are compared in order. Conversion results are compared
// as sorted text, since dict order carries no meaning there. Schemas and values that contain
// themselves are built by hand, because JSON text can't express a cycle.
class Schema : public builtin_test::HeapTest {};

Value js(const char* text) { return ZevoStd::json_parse_document(text, 1); }

// Asks both builtins about the same pair and requires schema_validate to be true exactly when
// schema_errors lists nothing, so each use of this helper also tests their agreement.
std::vector<std::string> errors(Value value, Value schema) {
    Value out = call("schema_errors", {value, schema});
    std::vector<std::string> list;
    for (const Value& e : out.as_array()->elements) list.push_back(e.as_str());
    EXPECT_EQ(call("schema_validate", {value, schema}).is_true(), list.empty());
    return list;
}

// Sorted layout: conversion results are dicts in the map's own order.
std::string sorted(Value v) { return ZevoStd::json_pretty_value(v, 0, 0); }

using List = std::vector<std::string>;

TEST_F(Schema, MessagesArePathTagged) {
    // Some rows fix rules that are easy to miss. A failed type check doesn't stop the later
    // checks, so a string under a number schema with min gives two errors. Lengths of strings
    // count UTF-8 bytes: the five characters of the accented example take six, one above max_len
    // 5. A min_len of 2.5 acts as 2, though the message prints 2.5. Type names ignore case but are
    // echoed as written, and entries that aren't strings in type or required lists are skipped.
    struct Case {
        const char* value;
        const char* schema;
        // Compared as a whole list, so the order of the errors counts as well as their text.
        List expected;
    } cases[] = {
        {"5", "{}", {"$: expected dict, got number"}},
        {"{}", "{}", {}},
        {"{\"a\":1,\"extra\":2}", "{\"a\":\"int\"}", {}},
        {"\"abc\"", "{\"type\":\"number\",\"min\":1}",
         {"$: expected number, got string", "$: expected number for min check, got string"}},
        {"3", "{\"type\":[\"string\",7,\"nil\"]}", {"$: expected string|nil, got number"}},
        {"3", "{\"type\":[]}", {"$: expected , got number"}},
        {"3", "{\"type\":5}", {"$: type must be a string or array of strings"}},
        {"7", "{\"enum\":[1,2]}", {"$: value is not in enum"}},
        {"[1,2]", "{\"enum\":[[1,2]]}", {}},
        {"{\"a\":[1]}", "{\"enum\":[{\"a\":[1]}]}", {}},
        {"1", "{\"enum\":[]}", {"$: value is not in enum"}},
        {"1", "{\"enum\":1}", {"$: enum must be an array"}},
        {"2", "{\"min\":2.5}", {"$: number is below min 2.5"}},
        {"10", "{\"max\":3}", {"$: number is above max 3"}},
        {"1", "{\"min\":\"1\"}", {"$: min must be a number"}},
        {"\"ab\"", "{\"min_len\":2.5}", {}},
        {"\"a\"", "{\"min_len\":2.5}", {"$: length is below min_len 2.5"}},
        {"\"ab\\u00e9de\"", "{\"max_len\":5}", {"$: length is above max_len 5"}},
        {"[1,2]", "{\"max_len\":1}", {"$: length is above max_len 1"}},
        {"5", "{\"min_len\":1}", {"$: expected string, array, or dict for min_len check"}},
        {"\"x\"", "{\"min_len\":-3}", {}},
        {"\"x\"", "{\"max_len\":-3}", {"$: length is above max_len -3"}},
        {"\"hello\"", "{\"pattern\":\"^h.l+o$\"}", {}},
        {"\"hello\"", "{\"pattern\":\"z\"}", {"$: string does not match pattern"}},
        {"5", "{\"pattern\":\"z\"}", {"$: expected string for pattern check, got number"}},
        {"[1,-1]", "{\"items\":{\"min\":0}}", {"$[1]: number is below min 0"}},
        {"5", "{\"items\":\"int\"}", {"$: expected array for items check, got number"}},
        {"[1]", "{\"required\":[\"x\"]}", {"$: expected dict for properties check, got array"}},
        {"{\"a\":1,\"b\":2}", "{\"properties\":{\"a\":\"int\"},\"additional\":false}", {"$.b: unexpected field"}},
        {"{\"a\":1,\"b\":2}", "{\"properties\":{\"a\":\"int\"},\"additional\":true}", {}},
        {"{}", "{\"properties\":{\"a\":\"int\"}}", {}},
        {"{}", "{\"properties\":{\"a\":\"int\"},\"required\":[\"a\",3]}", {"$.a: missing required field"}},
        {"{}", "{\"required\":\"a\"}", {"$: required must be an array"}},
        {"{}", "{\"properties\":[1]}", {"$: properties must be a dict"}},
        {"{\"first name\":1}", "{\"first name\":\"str\"}", {"$[\"first name\"]: expected str, got number"}},
        {"{\"t\":{\"tags\":[1,\"x\"]}}", "{\"t\":{\"tags\":{\"items\":\"Int\"}}}", {"$.t.tags[1]: expected Int, got string"}},
        {"1.5", "\"integer\"", {"$: expected integer, got number"}},
        {"1e300", "\"INT\"", {}},
        {"null", "\"null\"", {}},
        {"true", "\"Boolean\"", {}},
        {"1", "\"whatever\"", {"$: expected whatever, got number"}},
        {"1", "5", {"$: schema must be a type string or dict"}},
        {"{\"a\":1}", "{\"a\":[1]}", {"$.a: schema must be a type string or dict"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errors(js(c.value), js(c.schema)), c.expected) << c.value << " vs " << c.schema;
    }
}

TEST_F(Schema, FieldMapsReportInSchemaOrder) {
    Value schema = js("{\"age\":\"int\",\"name\":\"string\"}");
    List expected;
    // Walks the parsed schema's own entries to build the expected list, so the test holds
    // whichever order the dict keeps its keys in.
    for (const auto& [key, sub] : schema.as_dict()->entries) {
        expected.push_back(key == "age" ? "$.age: expected int, got string" : "$.name: missing required field");
    }
    EXPECT_EQ(errors(js("{\"age\":\"x\"}"), schema), expected);
    // A key that can't be written as a plain dotted name goes in brackets and quotes. Without them
    // a.b would read as field b inside field a.
    List odd = errors(js("{}"), js("{\"a.b\":\"any\"}"));
    EXPECT_EQ(odd, List{"$[\"a.b\"]: missing required field"});
    EXPECT_EQ(errors(js("{}"), js("{\"\":\"any\"}")), List{"$[\"\"]: missing required field"});
    // Inside the quoted form a double quote is escaped with a backslash, while a single quote
    // stays as it is.
    EXPECT_EQ(errors(js("{}"), js("{\"q\\\"'\":\"any\"}")), List{"$[\"q\\\"'\"]: missing required field"});
    EXPECT_EQ(errors(js("{}"), js("{\"x]\":\"any\"}")), List{"$[\"x]\"]: missing required field"});
}

TEST_F(Schema, SpecialNumbersAndTypeNames) {
    Value nan = num(std::nan(""));
    // NaN is neither below nor above 0, as both comparisons are false, so no bound reports it. It
    // still fails the int check on the next line.
    EXPECT_TRUE(errors(nan, js("{\"min\":0,\"max\":0}")).empty());  // NaN passes bounds
    EXPECT_EQ(errors(nan, str("int")), List{"$: expected int, got number"});
    // Infinity counts as an int, unlike NaN.
    EXPECT_TRUE(errors(num(HUGE_VAL), str("int")).empty());
    GCClosure* fn = GC::allocate<GCClosure>("f");
    EXPECT_EQ(errors(Value::object(fn), str("nil")), List{"$: expected nil, got function"});
    EXPECT_EQ(ZevoStd::schema_type_name(Value::boolean(true)), "bool");
    // An upvalue is a heap object without a type name of its own here, so it gets the general
    // name.
    EXPECT_EQ(ZevoStd::schema_type_name(Value::object(GC::allocate<GCUpvalue>())), "value");
    // Equality is numeric: the two zeros differ in their bits but compare equal.
    EXPECT_TRUE(ZevoStd::schema_values_equal(num(0), num(-0.0)));
    EXPECT_TRUE(ZevoStd::schema_values_equal(nan, num(std::nan(""))));  // one boxed NaN word
    EXPECT_FALSE(ZevoStd::schema_values_equal(js("{\"a\":1}"), js("{\"a\":1,\"b\":2}")));
    EXPECT_FALSE(ZevoStd::schema_values_equal(num(1), str("1")));
}

TEST_F(Schema, BadPatternsAndSelfContainingSchemasEndOrderly) {
    List bad = errors(str("x"), js("{\"pattern\":\"(\"}"));
    ASSERT_EQ(bad.size(), 1u);
    // Tests only the start of the message, because the text after the prefix describes the regex
    // failure and may differ between libraries.
    EXPECT_EQ(bad[0].rfind("$: invalid pattern: ", 0), 0u) << bad[0];
    Value loop = js("{\"type\":\"dict\"}");
    // Makes the schema its own property self, and the value below gets the same shape. Every level
    // of the value then matches another level of the schema, so only the depth limit can end the
    // descent.
    loop.as_dict()->entries["properties"] = js("{}");
    loop.as_dict()->entries["properties"].as_dict()->entries["self"] = loop;
    Value value = js("{}");
    value.as_dict()->entries["self"] = value;
    List deep = errors(value, loop);
    // Reaching the limit adds one error and ends the walk. Its path is very long, so the next
    // check looks for the message anywhere in the string.
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_NE(deep[0].find(": schema is nested more than 1000 levels deep"), std::string::npos);
    EXPECT_EQ(error_of("schema_to_json_schema", {loop}, 3),
              "schema_to_json_schema(): schema is nested more than 1000 levels deep");
}

TEST_F(Schema, ConvertsToJsonSchema) {
    // In strict mode additionalProperties becomes false unless the schema sets additional itself,
    // and a properties dict without a required list gets one naming all its keys; an explicit
    // empty list is kept. A plain field map makes its fields required in both modes. The type any
    // means no constraint and is dropped, so a list of Str, any, 3 and nil becomes string and
    // null. Values of an unexpected kind, such as 5 for items, pass through unchanged.
    struct Case {
        const char* schema;
        bool strict;
        const char* expected;
    } cases[] = {
        {"\"Num\"", true, "{\"type\":\"number\"}"},
        {"\"any\"", true, "{}"},
        {"\"int\"", true, "{\"type\":\"integer\"}"},
        {"\"Thing\"", true, "{\"type\":\"thing\"}"},
        {"{\"name\":\"str\"}", true,
         "{\"additionalProperties\":false,\"properties\":{\"name\":{\"type\":\"string\"}},\"required\":[\"name\"],"
         "\"type\":\"object\"}"},
        {"{\"name\":\"str\"}", false, "{\"properties\":{\"name\":{\"type\":\"string\"}},\"required\":[\"name\"],\"type\":\"object\"}"},
        {"{\"type\":\"list\",\"items\":\"int\",\"min_len\":1,\"description\":\"ids\"}", true,
         "{\"description\":\"ids\",\"items\":{\"type\":\"integer\"},\"minLength\":1,\"type\":\"array\"}"},
        {"{\"properties\":{\"a\":\"int\"},\"required\":[]}", true,
         "{\"additionalProperties\":false,\"properties\":{\"a\":{\"type\":\"integer\"}},\"required\":[],\"type\":\"object\"}"},
        {"{\"properties\":{\"a\":\"int\"}}", true,
         "{\"additionalProperties\":false,\"properties\":{\"a\":{\"type\":\"integer\"}},\"required\":[\"a\"],\"type\":\"object\"}"},
        {"{\"properties\":{\"a\":\"int\"}}", false, "{\"properties\":{\"a\":{\"type\":\"integer\"}},\"type\":\"object\"}"},
        {"{\"properties\":{},\"additional\":true,\"type\":\"any\"}", true,
         "{\"additionalProperties\":true,\"properties\":{},\"required\":[],\"type\":\"object\"}"},
        {"{\"type\":[\"Str\",\"any\",3,\"nil\"],\"enum\":[1],\"pattern\":\"x\",\"min\":1,\"max\":\"q\",\"max_len\":2}", true,
         "{\"enum\":[1],\"maximum\":\"q\",\"maxLength\":2,\"minimum\":1,\"pattern\":\"x\",\"type\":[\"string\",\"null\"]}"},
        {"{\"type\":[\"any\"]}", true, "{}"},
        {"{\"items\":5}", true, "{\"items\":5}"},
        {"{\"properties\":7,\"additionalProperties\":1}", true,
         "{\"additionalProperties\":1,\"properties\":7,\"type\":\"object\"}"},
    };
    for (const Case& c : cases) {
        Value out = call("schema_to_json_schema", {js(c.schema), Value::boolean(c.strict)});
        // Both sides go through the same sorted printer, so differences in key order can't fail a
        // case.
        EXPECT_EQ(sorted(out), sorted(js(c.expected))) << c.schema;
    }
    // Leaving out the second argument gives the strict result.
    EXPECT_EQ(sorted(call("schema_to_json_schema", {js("{\"a\":\"int\"}")})),
              sorted(js("{\"additionalProperties\":false,\"properties\":{\"a\":{\"type\":\"integer\"}},"
                        "\"required\":[\"a\"],\"type\":\"object\"}")));
    EXPECT_EQ(sorted(call("schema_to_json_schema", {js("{\"a\":\"int\"}"), str("")})),
              sorted(js("{\"properties\":{\"a\":{\"type\":\"integer\"}},\"required\":[\"a\"],\"type\":\"object\"}")));
    // Conversion throws for a schema of the wrong kind, whereas validation reports the same
    // wording as an ordinary error in its list.
    EXPECT_EQ(error_of("schema_to_json_schema", {num(5)}), "schema_to_json_schema(): schema must be a type string or dict");
    EXPECT_NE(error_of("schema_errors", {num(5)}), "");
    EXPECT_NE(error_of("schema_validate", {}), "");
}

}  // namespace
