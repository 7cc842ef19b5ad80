// The HTTP client against real curl and the fixture server on 127.0.0.1:
// byte fidelity both ways, the redirect, one retry sequence, a time-out,
// the schemes curl may speak, and no temporary file left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/encoding.h"
#include "stdlib/web/http_fixture.h"
#include "stdlib/web/web_test_util.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using web_test::dict;
using web_test::field;
using web_test::text;

// NUL, CR LF, quotes, a command substitution and every byte from 0x80 up.
std::string hostile_bytes() {
    // The explicit length keeps the NUL from ending the string: 10 bytes up to the e, 5 for $(id),
    // 4 for the backquoted id and 6 for %PATH% make 25. The loop adds 128 more, 153 in all.
    std::string s("a\0b\r\nc\"d'e$(id)`id`%PATH%", 25);
    // The counter is an int because an unsigned char could never exceed 0xFF and the loop would
    // not end.
    for (int b = 0x80; b <= 0xFF; ++b) s.push_back(static_cast<char>(b));
    return s;
}

std::string fixture_bytes() {
    // The body expected from /bytes: 6 bytes with a NUL among them, then the 128 high ones, 134 in
    // all. It has to match what the server sends.
    std::string s("a\0b\r\nc", 6);
    for (int b = 0x80; b <= 0xFF; ++b) s.push_back(static_cast<char>(b));
    return s;
}

// Each test gets its own environment and its own server process, so nothing carries over from one
// test to the next.
class HttpLive : public builtin_test::HeapTest {
protected:
    // Runs while env_ still exists, since its temporary folder goes away with the fixture. EXPECT
    // is used because a failing ASSERT would return early and skip the base class's TearDown.
    void TearDown() override {
        EXPECT_TRUE(env_.temp_entries().empty()) << "temporary files left: " << env_.temp_entries().size();
        HeapTest::TearDown();
    }
    // The echo endpoint's JSON answer to a body-text request.
    Value echo(const Value& spec) { return call("json_parse", {call("http_request", {spec})}); }

    // Declared before server_ so that the variables are set before the server is forked and
    // restored after it has ended; members are destroyed in reverse order.
    web_test::HttpEnvironment env_;
    web_test::HttpFixture server_;
};

TEST_F(HttpLive, BodiesAndHeaderValuesArriveUnchanged) {
    // base() is empty when the server did not start. Going on would send requests to a bare
    // "/echo" and bury the real cause.
    ASSERT_FALSE(server_.base().empty());
    const std::string body = hostile_bytes();
    const std::string token = "$(id) %PATH% 'x'";
    const Value e = echo(dict({{"url", text(server_.url("/echo"))},
                               {"method", text("put")},
                               {"body", text(body)},
                               {"headers", dict({{"X-Token", text(token)}, {"X-Num", Value::number(5)}})}}));
    EXPECT_EQ(field(e, "method").as_str(), "PUT");
    // The echo returns the body as base64, because raw bytes such as 0x80 would not survive in
    // JSON text.
    EXPECT_EQ(ZevoStd::base64_decode_text(field(e, "body").as_str(), 1, "t"), body);
    const Value headers = field(e, "headers");
    EXPECT_EQ(field(headers, "x-token").as_str(), token);
    EXPECT_EQ(field(headers, "x-num").as_str(), "5");
    // No content type was given, so a text body goes out with the default.
    EXPECT_EQ(field(headers, "content-type").as_str(), "application/json");

    // http_post sends the same bytes with its content type.
    const Value posted = call("json_parse", {call("http_post", {text(server_.url("/echo")), text(body), text("a/b")})});
    EXPECT_EQ(ZevoStd::base64_decode_text(field(posted, "body").as_str(), 1, "t"), body);
    EXPECT_EQ(field(field(posted, "headers"), "content-type").as_str(), "a/b");
    EXPECT_EQ(field(posted, "method").as_str(), "POST");

    // A form body and a query are encoded on the way.
    const Value form = echo(dict({{"url", text(server_.url("/echo"))},
                                  {"query", dict({{"q", text("x y")}})},
                                  {"form", dict({{"b", text("1 2")}, {"a", text("&")}})}}));
    // The same space is %20 in a query but + in a form body, as the next check shows.
    EXPECT_EQ(field(form, "query").as_str(), "q=x%20y");
    // The form keys are sorted, so a comes first, and its & is escaped to %26 to keep it from
    // splitting the pairs.
    EXPECT_EQ(ZevoStd::base64_decode_text(field(form, "body").as_str(), 1, "t"), "a=%26&b=1+2");
    EXPECT_EQ(field(field(form, "headers"), "content-type").as_str(), "application/x-www-form-urlencoded");
}

// Four ways to fetch must give the same 134 bytes. A reply handled as a C string would stop at the
// NUL, its second byte.
TEST_F(HttpLive, ResponseBodiesComeBackWhole) {
    ASSERT_FALSE(server_.base().empty());
    const std::string url = server_.url("/bytes");
    EXPECT_EQ(call("http_get", {text(url)}).as_str(), fixture_bytes());
    EXPECT_EQ(call("http_request", {dict({{"url", text(url)}})}).as_str(), fixture_bytes());
    const Value full = call("http_request_full", {dict({{"url", text(url)}})});
    EXPECT_EQ(field(full, "body").as_str(), fixture_bytes());
    EXPECT_EQ(field(full, "status").as_num(), 200);
    EXPECT_EQ(field(field(full, "headers"), "content-type").as_str(), "application/octet-stream");
    // The content type is left out here, so http_post also works with two arguments.
    EXPECT_EQ(call("http_post", {text(url), text("x")}).as_str(), fixture_bytes());
}

TEST_F(HttpLive, RedirectsEndAtTheFinalResponse) {
    ASSERT_FALSE(server_.base().empty());
    // The query has to land before #top, or it would become part of the fragment and never reach
    // the server.
    const Value r = call("http_request_full",
                         {dict({{"url", text(server_.url("/redirect#top"))}, {"query", dict({{"a", text("1 2")}})}})});
    EXPECT_EQ(field(r, "status").as_num(), 200);
    EXPECT_TRUE(field(r, "ok").is_true());
    EXPECT_EQ(field(r, "body").as_str(), "final");
    // The url field is the address that was requested, with the query joined in, and not the
    // redirect's target.
    EXPECT_EQ(field(r, "url").as_str(), server_.url("/redirect?a=1%202#top"));
    const Value h = field(r, "headers");
    // Header values of the redirect answer must not mix with those of the final one.
    EXPECT_TRUE(field(h, "location").is_nil());
    EXPECT_TRUE(field(h, "x-hop").is_nil());
    EXPECT_EQ(field(h, "set-cookie").as_str(), "second=2; Path=/");
    EXPECT_EQ(call("http_get", {text(server_.url("/redirect"))}).as_str(), "final");

    // Error statuses are answers like any other; only the checked form refuses them.
    const Value missing = call("http_request_full", {dict({{"url", text(server_.url("/status/404"))}})});
    EXPECT_EQ(field(missing, "status").as_num(), 404);
    EXPECT_TRUE(field(missing, "ok").is_false());
    EXPECT_EQ(error_of("http_request_json_checked", {dict({{"url", text(server_.url("/status/404"))}})}),
              "http_request_json_checked(): HTTP status 404");
}

TEST_F(HttpLive, OnlyHttpAndHttpsAreSpoken) {
    ASSERT_FALSE(server_.base().empty());
    // Neither a redirect nor http_post's unchecked scheme reads a local file.
    const std::string to_file = server_.url("/redirect?to=file:///etc/passwd");
    const Value r = call("http_request_full", {dict({{"url", text(to_file)}})});
    // A password file normally has a line for root, so finding that text would mean the file was
    // read.
    EXPECT_EQ(field(r, "body").as_str().find("root:"), std::string::npos);
    EXPECT_TRUE(field(r, "ok").is_false());
    // curl's code 1 is an unsupported protocol, which is how it reports a scheme outside its
    // allowed list.
    EXPECT_EQ(field(r, "error").as_str().rfind("transfer failed (curl 1)", 0), 0u) << field(r, "error").as_str();
    // The refusals are failures with curl's reason, not empty answers.
    const std::string got = error_of("http_get", {text(to_file)});
    // http_request_full puts the reason in its dict, while http_get has no place for it and throws
    // under its own name.
    EXPECT_EQ(got.rfind("http_get(): transfer failed (curl 1)", 0), 0u) << got;
    EXPECT_EQ(got.find("root:"), std::string::npos);
    // Here the file scheme comes first-hand and not through a redirect, so --proto has to stop it,
    // not --proto-redir.
    const std::string posted = error_of("http_post", {text("file:///etc/passwd"), text("x")});
    EXPECT_EQ(posted.rfind("http_post(): transfer failed (curl 1)", 0), 0u) << posted;
    // A URL without a scheme is still sent, as http.
    const std::string bare = server_.base().substr(7) + "/echo";
    const Value e = call("json_parse", {call("http_post", {text(bare), text("hi")})});
    EXPECT_EQ(field(e, "path").as_str(), "/echo");
}

TEST_F(HttpLive, RetriesUntilASuccess) {
    ASSERT_FALSE(server_.base().empty());
    // No attempt count is passed, so the default must allow at least three. The server's own
    // number in the body has to agree with attempts.
    const Value r = call("http_request_retry", {dict({{"url", text(server_.url("/seq/retry"))}})});
    EXPECT_EQ(field(r, "status").as_num(), 200);
    EXPECT_EQ(field(r, "attempts").as_num(), 3);
    EXPECT_EQ(field(r, "body").as_str(), "{\"attempt\":3}");

    const Value spec = dict({{"url", text(server_.url("/status/404"))}});
    // When the attempts run out, the last response is returned as it is; the unchecked form does
    // not throw on a 404.
    const Value last = call("http_request_retry", {spec, Value::number(2), Value::number(0)});
    EXPECT_EQ(field(last, "status").as_num(), 404);
    EXPECT_EQ(field(last, "attempts").as_num(), 2);
    EXPECT_EQ(error_of("http_request_retry_json_checked", {spec, Value::number(1)}),
              "http_request_retry_json_checked(): HTTP status 404");
}

// One attempt with a limit of 1 second keeps retries from stretching the measured time.
TEST_F(HttpLive, TimeLimitEndsTheTransfer) {
    ASSERT_FALSE(server_.base().empty());
    // A steady clock is not moved by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    const Value r =
        call("http_request_retry", {dict({{"url", text(server_.url("/slow/3000"))}, {"timeout", Value::number(1)}}),
                                    Value::number(1)});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(field(r, "status").as_num(), 0);
    EXPECT_TRUE(field(r, "ok").is_false());
    EXPECT_EQ(field(r, "body").as_str(), "");
    EXPECT_EQ(field(r, "attempts").as_num(), 1);
    // Just the start is compared, because curl goes on with the elapsed milliseconds.
    EXPECT_EQ(field(r, "error").as_str().rfind("transfer failed (curl 28): Operation timed out", 0), 0u);
    // The endpoint answers only after 3 s; anything near that means no limit held.
    EXPECT_LT(seconds, 2.5);
}

}  // namespace
