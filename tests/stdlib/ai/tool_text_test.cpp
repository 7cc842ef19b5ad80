// The shared approval texts at their edges: the 160-byte redaction limit,
// request ids, the target chosen by tool, and the scoped environment
// variable that the approval command runs under.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/environment.h"
#include "stdlib/ai/tool_approval_sources.h"
#include "stdlib/ai/tool_text.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/web/web_test_util.h"
#include "vm/objects.h"

namespace {

using web_test::dict;
using web_test::text;

TEST(ToolText, RedactionKeepsAtMost160Bytes) {
    struct Case {
        std::string in, out;
    };
    const std::string b160(160, 'b');
    const Case cases[] = {
        {"a\tb\nc\rd", "a b c d"},
        {b160, b160},
        {b160 + "c", std::string(157, 'b') + "..."},
        // Bytes are counted: the cut may split a character.
        {std::string(156, 'x') + "\xED\x95\x9C" + "yy", std::string(156, 'x') + "\xED..."},
    };
    for (const Case& c : cases) EXPECT_EQ(ZevoStd::tool_redact_newlines(c.in), c.out);
    EXPECT_EQ(ZevoStd::tool_trim_ascii(" \t\v\f\r\nx y\n"), "x y");
    EXPECT_EQ(ZevoStd::tool_lower_ascii("AbC\xC3\x89"), "abc\xC3\x89");
}

TEST(ToolText, RequestIdsCountUp) {
    const std::string a = ZevoStd::tool_approval_request_id();
    const std::string b = ZevoStd::tool_approval_request_id();
    ASSERT_EQ(a.rfind("zevo-tool-", 0), 0u);
    const auto counter = [](const std::string& id) { return std::stoull(id.substr(id.rfind('-') + 1)); };
    EXPECT_EQ(counter(b), counter(a) + 1);
    const std::string nanos = a.substr(10, a.rfind('-') - 10);
    EXPECT_GT(nanos.size(), 18u);
    EXPECT_EQ(nanos.find_first_not_of("0123456789"), std::string::npos);
}

class ToolTarget : public builtin_test::HeapTest {};

TEST_F(ToolTarget, ChosenByTheTool) {
    struct Case {
        Value spec;
        const char* target;
        const char* summary;
    };
    const Case cases[] = {
        {dict({{"name", text("shell")}, {"command", text("ls")}, {"url", text("http://a/")}}), "ls",
         "shell command=ls"},
        {dict({{"name", text("http_get")}, {"url", text("http://a/")}, {"command", text("ls")}}), "http://a/",
         "http_get url=http://a/"},
        {dict({{"name", text("http_request")}, {"url", Value::number(1)}, {"command", text("ls")}}), "",
         "http_request url="},
        {dict({{"name", text("shell")}}), "", "shell command="},
        // Specs of no tool (only ever logged as denied) show what they hold.
        {dict({{"name", text("other")}, {"url", text("u")}, {"command", text("c")}}), "u", "other url=u"},
        {dict({{"name", text("other")}, {"url", Value::number(1)}, {"command", text("c")}}), "c", "other url="},
        {dict({{"command", text("c\td")}}), "c d", " command=c d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZevoStd::tool_approval_target(c.spec.as_dict()), c.target) << c.summary;
        EXPECT_EQ(ZevoStd::tool_approval_summary(c.spec.as_dict()), c.summary);
    }
}

TEST(ScopedToolEnvVar, PutsBackTheValueOrTheAbsence) {
    const char* name = "ZEVO_TEST_SCOPED_TOOL_VAR";
    zevo_env_set(name, "");
    {
        ZevoStd::ScopedToolEnvVar outer(name, "one");
        EXPECT_EQ(zevo_env_get(name).value_or("<unset>"), "one");
        {
            ZevoStd::ScopedToolEnvVar inner(name, "");
            EXPECT_FALSE(zevo_env_get(name));
        }
        EXPECT_EQ(zevo_env_get(name).value_or("<unset>"), "one");
    }
    EXPECT_FALSE(zevo_env_get(name));
}

}  // namespace
