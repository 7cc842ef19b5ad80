// template_render as scripts call it.

#include <gtest/gtest.h>

#include <string>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/json_io.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using builtin_test::num;
using builtin_test::str;

// Renders small templates against one shared JSON document and compares the exact output or error.
// A placeholder holds a path, which is looked up in the data and replaced by the value's text. A
// path that leads nowhere isn't an error: it gives the optional third argument, or nothing. Errors
// are kept for malformed placeholders and wrong arguments.
class Template : public builtin_test::HeapTest {};

Value parse_json(const char* text) { return ZevoStd::json_parse_document(text, 1); }

constexpr const char* kData =
    "{\"name\":\"Ann\",\"n\":3,\"x\":2.5,\"ok\":true,\"none\":null,\"tags\":[\"a\",\"b\"],"
    "\"user\":{\"name\":\"Bo\",\"langs\":[\"ko\",\"en\"]},\"odd key\":1,\"raw\":\"{{name}} [[n]]\"}";

TEST_F(Template, Renders) {
    struct Case {
        // A placeholder ends only at the closer that matches its opener, so the other kind inside
        // it is part of the path, which then finds nothing. Output isn't scanned again: the raw
        // field contains placeholder syntax and comes out unchanged. Strings are inserted without
        // quotes, arrays as JSON.
        const char* tpl;
        // One expected text is split into two literals because a hex escape takes in all following
        // hex digits, and the A of Ann would be read as one.
        const char* out;
    } cases[] = {
        {"", ""},
        {"no placeholders } ] }} ]]", "no placeholders } ] }} ]]"},
        {"Hi {{name}}!", "Hi Ann!"},
        {"Hi {{  name\t}} and [[ user.name ]]", "Hi Ann and Bo"},
        {"[[n]]{{n}}", "33"},
        {"{{x}} {{ok}} {{n}}", "2.5 true 3"},
        {"<{{none}}>", "<>"},
        {"<{{missing}}|{{user.nope}}|{{tags[5]}}|{{name.deeper}}>", "<|||>"},
        {"{{tags}}", "[\"a\",\"b\"]"},
        {"{{tags[1]}}{{user.langs[0]}}", "bko"},
        {"{{$[\"odd key\"]}}", "1"},
        {"{{raw}}", "{{name}} [[n]]"},
        {"{{ a ]] }}", ""},
        {"[[ {{name}} ]]x", "x"},
        {"{{name}}}", "Ann}"},
        {"\xed\x95\x9c{{name}}\xea\xb8\x80", "\xed\x95\x9c" "Ann\xea\xb8\x80"},
    };
    Value data = parse_json(kData);
    for (const Case& c : cases) EXPECT_EQ(call("template_render", {str(c.tpl), data}).as_str(), c.out) << c.tpl;
    // Whole data.
    EXPECT_EQ(call("template_render", {str("{{ $ }}"), num(7)}).as_str(), "7");
    EXPECT_EQ(call("template_render", {str("{{ $ }}"), str("s")}).as_str(), "s");
    // The user fields come out as compact JSON, whatever the dict order.
    std::string user = call("template_render", {str("{{user}}"), data}).as_str();
    EXPECT_EQ(user, ZevoStd::json_stringify_value(parse_json(kData).dict_get("user")));
}

TEST_F(Template, MissingValue) {
    Value data = parse_json(kData);
    struct Case {
        Value missing;
        const char* out;
    } cases[] = {
        {str("?"), "<?>"},
        {num(0.5), "<0.5>"},
        {Value::nil(), "<>"},
        {Value::boolean(false), "<false>"},
    };
    for (const Case& c : cases) {
        // The fallback is turned into text like a found value, so nil as the fallback also prints
        // nothing.
        EXPECT_EQ(call("template_render", {str("<{{gone}}>"), data, c.missing}).as_str(), c.out);
        // A key that holds nil is found: it renders as nothing.
        EXPECT_EQ(call("template_render", {str("<{{none}}>"), data, c.missing}).as_str(), "<>");
    }
    // Looking up a name in a number counts as missing, not as an error.
    EXPECT_EQ(call("template_render", {str("<[[a]]>"), num(1), str("-")}).as_str(), "<->");
}

TEST_F(Template, Errors) {
    Value data = parse_json(kData);
    // An opener with no matching closer fails the whole call, even after an earlier placeholder
    // that is well formed. Blanks alone count as empty, and after $ only a dot or bracket may
    // continue the path.
    struct Case {
        const char* tpl;
        const char* message;
    } cases[] = {
        {"Hi {{name", "template_render(): unterminated placeholder"},
        {"Hi {{name]]", "template_render(): unterminated placeholder"},
        {"[[name}} ok", "template_render(): unterminated placeholder"},
        {"{{name}} then {{", "template_render(): unterminated placeholder"},
        {"{{}}", "template_render(): empty placeholder"},
        {"a [[ \t ]] b", "template_render(): empty placeholder"},
        {"{{$x}}", "template_render(): expected . or [ after $"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of("template_render", {str(c.tpl), data}), c.message) << c.tpl;
    EXPECT_EQ(error_of("template_render", {str("x")}), "template_render(): expected 2..3 arg(s), got 1");
    EXPECT_EQ(error_of("template_render", {num(1), data}), "template_render(): arg 1 must be a string, got 1");
}

}  // namespace
