// The HTTP tools under a policy against real curl and the fixture server on
// 127.0.0.1: what reaches the server, the URL prefix that confines them and
// the audit lines, whose target is the URL whatever else the tool spec holds.

#include <gtest/gtest.h>

#include <string>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/encoding.h"
#include "stdlib/host/host_test_util.h"
#include "stdlib/web/http_fixture.h"
#include "stdlib/web/web_test_util.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using web_test::dict;
using web_test::field;
using web_test::text;

class ToolHttpLive : public builtin_test::HeapTest {
protected:
    ToolHttpLive() : log_("ZEVO_TOOL_AUDIT_LOG", nullptr) {}

    web_test::HttpEnvironment env_;
    web_test::HttpFixture server_;
    host_test::EnvVar log_;
};

Value strings(std::initializer_list<const char*> items) {
    GCArray* a = GC::allocate<GCArray>();
    for (const char* s : items) a->elements.push_back(Value::string(s));
    return Value::object(a);
}

TEST_F(ToolHttpLive, AllowedRequestsReachTheServerAsSpecified) {
    ASSERT_FALSE(server_.base().empty());
    host_test::ScratchDir dir;
    const std::string log = dir.path("audit.jsonl");
    host_test::EnvVar audit("ZEVO_TOOL_AUDIT_LOG", log.c_str());
    const Value policy = dict({{"tools", strings({"http_get", "http_request"})},
                               {"url_prefixes", strings({(server_.base() + "/").c_str()})},
                               {"http_methods", strings({"put"})},
                               {"required_headers", dict({{"X-Key", text("k1")}})},
                               {"max_body_bytes", Value::number(64)},
                               {"max_timeout", Value::number(10)}});
    const Value spec = dict({{"name", text("http_request")},
                             {"url", text(server_.url("/echo"))},
                             {"method", text("put")},
                             {"headers", dict({{"x-key", text("k1")}})},
                             {"json", dict({{"a", Value::number(1)}})},
                             {"timeout", Value::number(5)},
                             {"command", text("printf not-this")}});
    const Value echo = call("json_parse", {call("tool_call_policy", {spec, policy}, 7)});
    EXPECT_EQ(field(echo, "method").as_str(), "PUT");
    EXPECT_EQ(ZevoStd::base64_decode_text(field(echo, "body").as_str(), 1, "t"), "{\"a\":1}");
    EXPECT_EQ(field(field(echo, "headers"), "x-key").as_str(), "k1");
    EXPECT_EQ(field(field(echo, "headers"), "content-type").as_str(), "application/json");

    const Value get = dict({{"name", text("http_get")}, {"url", text(server_.url("/final"))}});
    EXPECT_EQ(call("tool_call_policy", {get, policy}).as_str(), "final");

    // Another host, port or path outside the prefix never goes out.
    const Value elsewhere = dict({{"name", text("http_get")}, {"url", text("http://127.0.0.2:1/x")}});
    EXPECT_EQ(error_of("tool_call_policy", {elsewhere, policy}),
              "tool_call_policy(): blocked by policy: http_get URL is outside policy.url_prefixes");

    const std::string lines = host_test::slurp(log);
    const std::string target = "\"target\":\"" + server_.url("/echo") + "\"";
    EXPECT_NE(lines.find("\"event\":\"policy_allowed\",\"tool\":\"http_request\"," + target), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("\"event\":\"executed\",\"tool\":\"http_request\"," + target), std::string::npos);
    EXPECT_NE(lines.find("\"line\":7,"), std::string::npos);
    EXPECT_EQ(lines.find("not-this"), std::string::npos);
    EXPECT_NE(lines.find("\"event\":\"policy_denied\",\"tool\":\"http_get\""), std::string::npos);
}

TEST_F(ToolHttpLive, ToolCallRunsWithoutAPolicy) {
    ASSERT_FALSE(server_.base().empty());
    const Value spec = dict({{"name", text("http_request")},
                             {"url", text(server_.url("/echo"))},
                             {"query", dict({{"q", text("a b")}})},
                             {"form", dict({{"f", text("1 2")}})}});
    const Value echo = call("json_parse", {call("tool_call", {spec})});
    EXPECT_EQ(field(echo, "method").as_str(), "POST");
    EXPECT_EQ(field(echo, "query").as_str(), "q=a%20b");
    EXPECT_EQ(ZevoStd::base64_decode_text(field(echo, "body").as_str(), 1, "t"), "f=1+2");
    EXPECT_EQ(call("tool", {dict({{"name", text("http_get")}, {"url", text(server_.url("/final"))}})}).as_str(),
              "final");
}

}  // namespace
