// The HTTP client without a network: the curl argument vector and header
// file, the prepared request a specification turns into, and the reading of
// header dumps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/web/curl_command.h"
#include "stdlib/web/http_client.h"
#include "stdlib/web/web_test_util.h"
#include "vm/jit_throw.h"

namespace {

using namespace ZevoStd;
using web_test::dict;
using web_test::field;
using web_test::text;
using Argv = std::vector<std::string>;

// The start of the argument vectors expected below, program path included. curl skips the user's
// curlrc just when -q is its first argument, --globoff keeps brackets and braces in a URL literal,
// and -L follows redirects. The two protocol lists hold both the first request and the redirected
// ones to http and https; the = replaces curl's default set instead of adding to it.
const Argv kHead = {"/usr/bin/curl", "-q", "--globoff", "-L", "-s", "--proto", "=http,https", "--proto-redir", "=http,https"};

// Copies kHead and appends rest, so a test spells out just the part that varies. The whole vectors
// are compared, so a missing, extra or moved argument fails.
Argv with_head(const Argv& rest) {
    Argv all = kHead;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// Three argument sets show which options appear when a field is set and that unset fields leave no
// option behind.
TEST(CurlArgv, OptionsComeInTheirFixedOrder) {
    CurlArgs full;
    full.program = "/usr/bin/curl";
    full.dump_headers_path = "/t/h";
    full.body_out_path = "/t/b";
    full.max_time = 7;
    full.method = "PATCH";
    full.header_file_path = "/t/hl";
    full.data_file_path = "/t/d";
    full.error_path = "/t/e";
    // A URL that starts with a dash would be read as options; the "--" before it ends option
    // parsing.
    full.url = "-not-an-option";
    EXPECT_EQ(curl_argv(full), with_head({"-S", "--stderr", "/t/e", "-D", "/t/h", "-o", "/t/b", "--max-time", "7", "-X",
                                          "PATCH", "-H", "@/t/hl", "--data-binary", "@/t/d", "--", "-not-an-option"}));
    // max_time is left alone here, so the 20 in the expected vector is its default. HEAD goes out
    // as -I, because -X HEAD would change just the word and leave curl waiting for a body.
    CurlArgs head;
    head.program = "/usr/bin/curl";
    head.head = true;
    head.url = "http://h/";
    EXPECT_EQ(curl_argv(head), with_head({"--max-time", "20", "-I", "--", "http://h/"}));

    CurlArgs get;
    get.program = "/usr/bin/curl";
    get.max_time = 15;
    // The URL stays one element with its quotes, space and $(id) untouched, since the vector holds
    // plain arguments and no shell quoting.
    get.url = "http://h/$(id) 'x'";
    EXPECT_EQ(curl_argv(get), with_head({"--max-time", "15", "--", "http://h/$(id) 'x'"}));
}

// The file passed as -H @path has one "Name: value" line per header. Values are written literally,
// so shell or percent syntax in a token stays as it is.
TEST(CurlArgv, HeaderFileHoldsOneLinePerHeaderInOrder) {
    EXPECT_EQ(curl_header_file_text({{"X-Id", "7"}, {"Authorization", "Bearer $(id) %PATH% 'x'"}, {"Content-Type", "a/b"}}),
              "X-Id: 7\nAuthorization: Bearer $(id) %PATH% 'x'\nContent-Type: a/b\n");
    EXPECT_EQ(curl_header_file_text({}), "");
    // Empty or blank values use curl's "Name;" form, which sends them empty
    // ("Name:" would remove a header of curl's own, such as Accept).
    EXPECT_EQ(curl_header_file_text({{"X-Empty", ""}, {"Accept", " \t"}, {"X-A", " v"}}), "X-Empty;\nAccept;\nX-A:  v\n");
    // A body never waits for a 100 Continue, unless the caller asks for one.
    EXPECT_EQ(curl_header_file_text({}, true), "Expect:\n");
    // The added Expect line comes after the caller's headers.
    EXPECT_EQ(curl_header_file_text({{"X-Id", "7"}}, true), "X-Id: 7\nExpect:\n");
    // The caller's Expect is matched without regard to case, and it suppresses the added line.
    EXPECT_EQ(curl_header_file_text({{"expect", "100-continue"}}, true), "expect: 100-continue\n");
    // Expect is the exception to the "Name;" form: an empty value becomes "Expect:", which removes
    // curl's own header, and no second line is added.
    EXPECT_EQ(curl_header_file_text({{"Expect", ""}}, true), "Expect:\n");
    // The same exception holds without a body and for a blank value, and the caller's spelling of
    // the name is kept.
    EXPECT_EQ(curl_header_file_text({{"EXPECT", " "}}), "EXPECT:\n");
}

// curl picks GET by default, POST when it has data and HEAD for -I. The other combinations need
// -X: GET with a body would turn into POST, and POST without one into GET.
TEST(CurlArgv, OnlyMethodsCurlWouldNotChooseAreForced) {
    struct Case {
        const char* method;
        bool body;
        bool head;
        // The expected args.method, where an empty string means that no -X is passed.
        const char* forced;
    };
    const Case cases[] = {
        {"GET", false, false, ""},   {"POST", true, false, ""},      {"HEAD", false, true, ""},
        {"HEAD", true, true, ""},    {"GET", true, false, "GET"},    {"POST", false, false, "POST"},
        {"PUT", true, false, "PUT"}, {"DELETE", false, false, "DELETE"}, {"PATCH", true, false, "PATCH"},
    };
    for (const Case& c : cases) {
        CurlArgs args;
        // A leftover value shows that curl_set_method overwrites method even when nothing is
        // forced.
        args.method = "stale";
        curl_set_method(args, c.method, c.body);
        EXPECT_EQ(args.head, c.head) << c.method << c.body;
        EXPECT_EQ(args.method, c.forced) << c.method << c.body;
        // *c.forced is the first character, so it is false for "". PUT with a body keeps it, while
        // POST with a body and HEAD with a body do not set the flag.
        EXPECT_EQ(args.keep_body, c.body && *c.forced) << c.method << c.body;
    }
    CurlArgs put;
    put.program = "/usr/bin/curl";
    curl_set_method(put, "PUT", true);
    // keep_body adds --post301 and --post302. Without them curl would drop the data after such a
    // redirect while -X still named PUT. The unset URL still yields an empty last argument.
    EXPECT_EQ(curl_argv(put), with_head({"--max-time", "20", "-X", "PUT", "--post301", "--post302", "--", ""}));
}

// Exit code 0 gives no text whatever curl printed. Otherwise the text comes from curl's output,
// then from a known meaning of the code, and failing both it is the bare number.
TEST(CurlArgv, FailureTextCarriesCurlsReason) {
    EXPECT_EQ(curl_failure_text(0, "curl: (7) ignored"), "");
    EXPECT_EQ(curl_failure_text(18, "curl: (18) transfer closed with 900 bytes remaining to read\n"),
              "transfer failed (curl 18): transfer closed with 900 bytes remaining to read");
    // The last reason counts; a refusal of the options has no "curl: (N)".
    EXPECT_EQ(curl_failure_text(28, "curl: (56) first\r\ncurl: (28) Operation timed out\n"),
              "transfer failed (curl 28): Operation timed out");
    EXPECT_EQ(curl_failure_text(2, "Warning: You can only select one HTTP request method!\n"),
              "transfer failed (curl 2): Warning: You can only select one HTTP request method!");
    // With no output, code 52 still has a text of its own while 99 has none. A code of -1 stands
    // for a curl that never ran, so no number is shown.
    EXPECT_EQ(curl_failure_text(52, ""), "transfer failed (curl 52): Empty reply from server");
    EXPECT_EQ(curl_failure_text(99, ""), "transfer failed (curl 99)");
    EXPECT_EQ(curl_failure_text(-1, ""), "transfer failed: curl could not be started");
}

// Turns a specification into a plan without sending it. The specifications are garbage-collected
// dicts, hence the heap fixture as base.
class HttpPlanTest : public builtin_test::HeapTest {
protected:
    static HttpPlan plan(const Value& spec) { return http_plan_from_spec(&spec, 1, 3); }
};

// A json, body or form key makes POST the default, and without one it is GET. An explicit method
// is upper-cased and wins over both.
TEST_F(HttpPlanTest, MethodBodyAndContentTypeFollowTheBodyKey) {
    struct Case {
        Value spec;
        std::string method, body;
        HttpHeaderList headers;
    };
    const std::string u = "http://h/p";
    // The generated Content-Type follows the caller's headers. A json key that holds nil still
    // counts as a body, "null", and overrides content_type. Form pairs come out in key order with
    // a space as +, so b="x y", a=1 gives a=1&b=x+y.
    const Case cases[] = {
        {dict({{"url", text(u)}}), "GET", "", {}},
        {dict({{"url", text(u)}, {"method", text("patch")}}), "PATCH", "", {}},
        {dict({{"url", text(u)}, {"json", dict({{"a", text("x\"y")}})}, {"headers", dict({{"X-Id", Value::number(7)}})}}),
         "POST", "{\"a\":\"x\\\"y\"}", {{"X-Id", "7"}, {"Content-Type", "application/json"}}},
        {dict({{"url", text(u)}, {"json", Value::nil()}, {"content_type", text("text/plain")}}), "POST", "null",
         {{"Content-Type", "application/json"}}},
        {dict({{"url", text(u)}, {"body", text("a=1")}}), "POST", "a=1", {{"Content-Type", "application/json"}}},
        {dict({{"url", text(u)}, {"body", text("a=1")}, {"content_type", text("text/plain")}}), "POST", "a=1",
         {{"Content-Type", "text/plain"}}},
        {dict({{"url", text(u)}, {"body", Value::number(12)}, {"method", text("put")}}), "PUT", "12",
         {{"Content-Type", "application/json"}}},
        {dict({{"url", text(u)}, {"form", dict({{"b", text("x y")}, {"a", Value::number(1)}})}}), "POST", "a=1&b=x+y",
         {{"Content-Type", "application/x-www-form-urlencoded"}}},
        // A Content-Type among the headers wins; content_type is then not even read.
        {dict({{"url", text(u)}, {"body", text("x")}, {"headers", dict({{"content-TYPE", text("text/csv")}})},
               {"content_type", Value::number(5)}}),
         "POST", "x", {{"content-TYPE", "text/csv"}}},
    };
    for (const Case& c : cases) {
        const HttpPlan p = plan(c.spec);
        EXPECT_EQ(p.method, c.method) << c.body;
        EXPECT_EQ(p.body, c.body);
        // This works because the GET and PATCH rows are the ones without a body key; a PATCH row
        // with a body would need its own expectation.
        EXPECT_EQ(p.has_body, c.method != "GET" && c.method != "PATCH") << c.body;
        EXPECT_EQ(p.headers, c.headers) << c.body;
        EXPECT_EQ(p.url, u);
        EXPECT_EQ(p.timeout, 20);
    }
}

TEST_F(HttpPlanTest, TimeoutIsTruncatedIntoRange) {
    struct Case {
        Value timeout;
        int seconds;  // 0: refused
    };
    // Fractions are cut off before the range counts: 3600.5 becomes 3600 and passes, 0.9 becomes 0
    // and is refused. 1e300 and NaN fit no int, and casting them would be undefined behaviour in
    // C++, so they must be refused as doubles.
    const Case cases[] = {{Value::number(1.9), 1}, {Value::number(3600.5), 3600}, {Value::number(1), 1},
                          {Value::number(0.9), 0}, {Value::number(3601), 0},     {Value::number(-1), 0},
                          {Value::number(1e300), 0}, {Value::number(0.0 / 0.0), 0}};
    for (const Case& c : cases) {
        const Value spec = dict({{"url", text("http://h/")}, {"timeout", c.timeout}});
        if (c.seconds) {
            EXPECT_EQ(plan(spec).timeout, c.seconds) << c.timeout.to_str();
        } else {
            EXPECT_EQ(builtin_test::error_of("http_request", {spec}), "http_request(): timeout must be 1..3600 seconds")
                << c.timeout.to_str();
        }
    }
}

// The query goes before the first #. It is joined with ? when there is none yet, with & after an
// existing query, and with nothing after a trailing ? or &. In p?x#y?z the second ? belongs to the
// fragment, which gives p?x&a=1#y?z.
TEST_F(HttpPlanTest, QueryIsJoinedBeforeTheFragment) {
    const Value q = dict({{"a", Value::number(1)}});
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/p#frag", "http://h/p?a=1#frag"}, {"http://h/p?x=1", "http://h/p?x=1&a=1"},
        {"http://h/p?", "http://h/p?a=1"},         {"http://h/p?x=1&", "http://h/p?x=1&a=1"},
        {"http://h/p?x#y?z", "http://h/p?x&a=1#y?z"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(plan(dict({{"url", text(in)}, {"query", q}})).url, out) << in;
    // An empty query dict adds no bare question mark.
    EXPECT_EQ(plan(dict({{"url", text("http://h/p")}, {"query", dict({})}})).url, "http://h/p");
    // The file branch ignores headers and timeout altogether.
    const HttpPlan file = plan(dict({{"url", text("file:///x")}, {"headers", dict({{"bad name", Value::number(1)}})},
                                     {"timeout", text("x")}}));
    EXPECT_TRUE(file.file_url);
}

// A dump has one block per response, so redirects and interim answers leave several status lines.
// A later line without a number does not erase an earlier status: 404 followed by xyz stays 404.
TEST(HttpHeaderDump, StatusIsTheLastStatusLine) {
    // The number may carry a sign and ends at the first non-digit, so +7x reads as 7. A value too
    // large for an int gives 0, and the HTTP/ prefix is case-sensitive.
    const std::pair<const char*, int> cases[] = {
        {"HTTP/1.1 302 Found\r\nLocation: /b\r\n\r\nHTTP/1.1 200 OK\r\n", 200},
        {"HTTP/2 200\r\n", 200},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\n", 201},
        // An interim answer alone is no final status.
        {"HTTP/1.1 100 Continue\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\n\r\nHTTP/1.1 103 Early Hints\r\n", 200},
        {"HTTP/1.1 abc\r\n", 0},
        {"HTTP/1.1 404 Not Found\r\n\r\nHTTP/1.1 xyz\r\n", 404},
        {"HTTP/1.1 99999999999 Big\r\n", 0},
        {"HTTP/1.1 -5\r\n", -5},
        {"HTTP/1.1 +7x\r\n", 7},
        {"http/1.1 200 OK\r\n", 0},
        {"HTTP/1.1\r\n", 0},
        {"", 0},
    };
    for (const auto& [dump, status] : cases) EXPECT_EQ(http_status_from_headers(dump), status) << dump;
}

class HttpHeaderDict : public builtin_test::HeapTest {};

TEST_F(HttpHeaderDict, OnlyTheLastBlockCountsAndLaterLinesWin) {
    // Four entries remain: content-type, set-cookie, x-a and x-empty. Names are lower-cased and
    // values trimmed. The line with an empty name and the one without a colon are dropped, but an
    // empty value is kept.
    const Value h = http_headers_dict_from_text(
        "HTTP/1.1 302 Found\r\nLocation: /b\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
        "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\nX-A:   v  \r\n: skipped\r\nno colon\r\nX-Empty:\r\n");
    ASSERT_TRUE(h.is_dict());
    EXPECT_EQ(h.as_dict()->entries.size(), 4u);
    EXPECT_EQ(field(h, "content-type").as_str(), "text/html");
    // The dict holds one value per name, so the second Set-Cookie replaces the first.
    EXPECT_EQ(field(h, "set-cookie").as_str(), "b=2");
    EXPECT_EQ(field(h, "x-a").as_str(), "v");
    EXPECT_EQ(field(h, "x-empty").as_str(), "");
    EXPECT_TRUE(field(h, "location").is_nil());

    // Interim blocks are skipped: the final block's headers stay.
    const Value after = http_headers_dict_from_text(
        "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\nHTTP/1.1 200 OK\r\nX-Final: 2\r\n\r\n");
    // The blank line that closes the final block must not start a new, empty one, or X-Final would
    // be lost.
    EXPECT_TRUE(field(after, "x-interim").is_nil());
    EXPECT_EQ(field(after, "x-final").as_str(), "2");
    EXPECT_TRUE(http_headers_dict_from_text("HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n").as_dict()->entries.empty());
}

TEST_F(HttpHeaderDict, CheckedJsonNeedsASuccessAndText) {
    const Value not_found = http_response_dict(404, "{}", "", "u");
    const Value empty = http_response_dict(200, "", "", "u");
    // 204 shows that success is not limited to 200.
    const Value good = http_response_dict(204, "[1, 2]", "", "u");
    // Returns the thrown message, or an empty string when nothing was thrown, so an unexpected
    // success shows up as a mismatch.
    auto error = [](const Value& r) {
        try {
            http_parse_checked_response_json("n", r, 1);
        } catch (const JitThrow& e) {
            return e.message;
        }
        return std::string();
    };
    // The body is valid JSON, so this refusal comes from the status alone.
    EXPECT_EQ(error(not_found), "n(): HTTP status 404");
    // An empty body passes the status check and fails in the parser, whose own prefix shows. rfind
    // with position 0 tests for a prefix.
    EXPECT_EQ(error(empty).rfind("json_parse(): ", 0), 0u) << error(empty);
    EXPECT_EQ(error(Value::number(1)), "n(): expected response dict");
    // With ok true no status is needed, and the type of the body is checked next.
    EXPECT_EQ(error(dict({{"ok", Value::boolean(true)}, {"body", Value::number(1)}})), "n(): response body is not text");
    // A missing ok counts as failure, and the status is cut to a whole number for the message.
    EXPECT_EQ(error(dict({{"status", Value::number(503.7)}})), "n(): HTTP status 503");
    // A failed transfer gives its reason instead of "HTTP status 0".
    EXPECT_EQ(error(dict({{"status", Value::number(0)}, {"error", text("transfer failed (curl 7)")}})),
              "n(): transfer failed (curl 7)");
    EXPECT_EQ(http_parse_checked_response_json("n", good, 1).as_array()->elements.size(), 2u);
}

}  // namespace
