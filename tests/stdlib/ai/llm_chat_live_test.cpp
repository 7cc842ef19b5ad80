// The chat client against real curl and the fixture server on 127.0.0.1:
// what the service receives, the reply byte for byte, no reply from a
// closed port, no temporary file left, and a two-turn tool loop whose
// second request carries the tool's result.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/encoding.h"
#include "stdlib/web/http_fixture.h"
#include "stdlib/web/web_test_util.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using web_test::dict;
using web_test::field;
using web_test::text;

// A loopback port that nothing listens on (bound, then released).
int closed_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ADD_FAILURE() << "no loopback socket";
    }
    close(fd);
    return ntohs(addr.sin_port);
}

Value array(std::initializer_list<Value> items) {
    GCArray* a = GC::allocate<GCArray>();
    a->elements.assign(items);
    return Value::object(a);
}

// Documents compared after parsing: key order is the hash map's.
std::string canonical(const std::string& json) {
    return call("json_pretty", {call("json_parse", {text(json)})}).as_str();
}

class LlmChatLive : public builtin_test::HeapTest {
protected:
    void TearDown() override {
        EXPECT_TRUE(env_.temp_entries().empty()) << "temporary files left: " << env_.temp_entries().size();
        HeapTest::TearDown();
    }
    // What the echo endpoint saw, and the body it received.
    Value seen(const Value& reply, std::string& body) {
        const Value e = call("json_parse", {reply});
        body = ZevoStd::base64_decode_text(field(e, "body").as_str(), 1, "t");
        return e;
    }

    web_test::HttpEnvironment env_;
    web_test::HttpFixture server_;
};

TEST_F(LlmChatLive, TheServiceGetsTheRequestAndTheKeyInItsHeader) {
    ASSERT_FALSE(server_.base().empty());
    const Value msgs = call("llm_messages", {text("sys"), text("hi ✓")});
    std::string body;
    const Value e = seen(call("llm_chat", {text(server_.url("/echo")), text("sk-test"), text("m"), msgs}), body);
    EXPECT_EQ(field(e, "method").as_str(), "POST");
    EXPECT_EQ(field(field(e, "headers"), "authorization").as_str(), "Bearer sk-test");
    EXPECT_EQ(field(field(e, "headers"), "content-type").as_str(), "application/json");
    EXPECT_EQ(canonical(body), canonical(call("llm_request_json", {text("m"), msgs}).as_str()));

    // The reply comes back byte for byte, NUL, CR LF and high bytes included.
    std::string bytes("a\0b\r\nc", 6);
    for (int b = 0x80; b <= 0xFF; ++b) bytes.push_back(static_cast<char>(b));
    EXPECT_EQ(call("llm_chat_request", {text(server_.url("/bytes")), text("k"), text("{}")}).as_str(), bytes);

    // Nobody listening: no reply, no error.
    const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port()) + "/v1/chat/completions";
    EXPECT_EQ(call("llm_chat", {text(closed), text("k"), text("m"), msgs}).as_str(), "");
}

TEST_F(LlmChatLive, CurlSpeaksOnlyHttpAndIgnoresTheUsersCurlrc) {
    ASSERT_FALSE(server_.base().empty());
    // A curlrc in the home folder that would add a header: -q keeps it out.
    const std::string home = zevo_env_get("HOME").value_or("");
    ASSERT_FALSE(home.empty());
    {
        std::ofstream rc(home + "/.curlrc");
        rc << "header = \"X-From-Curlrc: yes\"\n";
    }
    std::string body;
    const Value e = seen(call("llm_chat_request", {text(server_.url("/echo")), text("k"), text("{}")}), body);
    EXPECT_TRUE(field(field(e, "headers"), "x-from-curlrc").is_nil());
    std::remove((home + "/.curlrc").c_str());
    // A redirect to a local file is not followed.
    const std::string reply =
        call("llm_chat_request", {text(server_.url("/redirect?to=file:///etc/passwd")), text("k"), text("{}")}).as_str();
    EXPECT_EQ(reply.find("root:"), std::string::npos) << reply;
}

TEST_F(LlmChatLive, ATwoTurnToolLoopCarriesTheFetchedBody) {
    ASSERT_FALSE(server_.base().empty());
    const Value msgs = call("llm_messages", {text("fetch it")});
    const std::string args = "{\"url\":\"" + server_.url("/final") + "\"}";
    const Value turn1 = dict({{"choices", array({dict({{"message", dict({{"role", text("assistant")},
                                                                          {"content", Value::nil()},
                                                                          {"tool_calls", array({dict({
                                                                               {"id", text("call_1")},
                                                                               {"type", text("function")},
                                                                               {"function", dict({{"name", text("http_get")},
                                                                                                  {"arguments", text(args)}})},
                                                                           })})}})}})})}});
    const Value policy = dict({{"tools", array({text("http_get")})},
                               {"url_prefixes", array({text(server_.base() + "/")})}});
    const Value next = call("llm_next_request_json",
                            {text("m"), msgs, call("json_stringify", {turn1}), policy, array({text("http_get")})});
    const Value doc = call("json_parse", {next});
    const auto& sent = field(doc, "messages").as_array()->elements;
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(field(sent[1], "role").as_str(), "assistant");
    EXPECT_EQ(field(sent[1], "tool_calls").as_array()->elements.size(), 1u);
    EXPECT_EQ(field(sent[2], "role").as_str(), "tool");
    EXPECT_EQ(field(sent[2], "tool_call_id").as_str(), "call_1");
    EXPECT_EQ(field(sent[2], "content").as_str(), "final");

    // The second turn goes out as built.
    std::string body;
    seen(call("llm_chat_request", {text(server_.url("/echo")), text("k"), next}), body);
    EXPECT_EQ(canonical(body), canonical(next.as_str()));
}

}  // namespace
