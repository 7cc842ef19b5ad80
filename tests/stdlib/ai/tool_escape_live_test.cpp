// Agent tools tried as an attacker would, against real curl, python3 and two
// fixture servers on 127.0.0.1: one inside the policy, one outside it. Each
// way out of the policy is refused or harmless, nothing reaches the outside
// server, no approval secret reaches a tool's child, the approver sees the
// whole request, and every audit and request line is strict JSON.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/path_lookup.h"
#include "platform/child_capture.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/host/host_test_util.h"
#include "stdlib/web/http_fixture.h"
#include "stdlib/web/percent_coding.h"
#include "stdlib/web/web_test_util.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using web_test::dict;
using web_test::text;

constexpr const char* kBlocked = "tool_call_policy(): blocked by policy: ";

Value strings(const std::vector<std::string>& items) {
    GCArray* a = GC::allocate<GCArray>();
    for (const std::string& s : items) a->elements.push_back(Value::string(s));
    return Value::object(a);
}

Value get_spec(const std::string& url) { return dict({{"name", text("http_get")}, {"url", text(url)}}); }

// The requests a fixture has received, as its /log lists them.
std::vector<std::string> received(const web_test::HttpFixture& server) {
    const Value log = call("json_parse", {call("http_get", {text(server.url("/log"))})});
    std::vector<std::string> urls;
    for (const Value& r : log.as_array()->elements) {
        urls.push_back(web_test::field(r, "url").as_str());
    }
    return urls;
}

// How many lines of the file python3's json module reads, each decoded as
// strict UTF-8 first; -1 when one of them fails.
int strict_json_lines(const std::string& path) {
    const std::string python = ZevoStd::find_command_on_path("python3");
    if (python.empty()) {
        ADD_FAILURE() << "python3 is not installed";
        return -1;
    }
    const ZevoCapture run = zevo_run_argv_capture(
        {python, "-c",
         "import json, sys\n"
         "n = 0\n"
         "for raw in open(sys.argv[1], 'rb'):\n"
         "    json.loads(raw.decode('utf-8'))\n"
         "    n += 1\n"
         "print(n)\n",
         path});
    if (run.status != 0) return -1;
    return std::stoi(run.output);
}

class ToolEscapeLive : public builtin_test::HeapTest {
protected:
    ToolEscapeLive() {
        for (const char* name : {"ZEVO_TOOL_APPROVAL_TOKEN", "ZEVO_TOOL_APPROVAL", "ZEVO_TOOL_AUTO_APPROVE",
                                 "ZEVO_TOOL_INTERACTIVE_APPROVAL", "ZEVO_TOOL_APPROVAL_REQUEST_FILE",
                                 "ZEVO_TOOL_APPROVAL_RESPONSE_FILE", "ZEVO_TOOL_APPROVAL_COMMAND",
                                 "ZEVO_TOOL_APPROVAL_FILE_TIMEOUT_MS"}) {
            vars_.set(name, "");
        }
        vars_.set("ZEVO_TOOL_AUDIT_LOG", log_);
        std::filesystem::create_directories(allowed_);
    }

    std::string api(const std::string& rest = "") const { return inside_.url("/api/" + rest); }
    // The policy of every case: the inside server's /api/ and one folder.
    Value policy() const {
        return dict({{"tools", strings({"http_get", "http_request"})},
                     {"url_prefixes", strings({api(), "file://" + allowed_ + "/"})}});
    }
    std::string outside_port() const { return outside_.base().substr(outside_.base().rfind(':') + 1); }
    std::string inside_port() const { return inside_.base().substr(inside_.base().rfind(':') + 1); }

    web_test::HttpEnvironment env_;
    web_test::HttpFixture inside_, outside_;
    host_test::ScratchDir dir_;
    host_test::EnvPatch vars_;
    const std::string log_ = dir_.path("audit.jsonl");
    const std::string allowed_ = dir_.path("allowed");
};

TEST_F(ToolEscapeLive, OneUrlIsOneRequest) {
    ASSERT_FALSE(inside_.base().empty());
    // Brackets and braces are the URL's own bytes, for the client, the tools
    // and the chat transport alike.
    call("http_get", {text(api("glob[1-5]"))});
    call("tool_call_policy", {get_spec(api("glob{a,b,c}")), policy()});
    call("llm_chat_request", {text(api("chat[1-3]")), text("k"), text("{}")});
    const std::vector<std::string> urls = received(inside_);
    ASSERT_EQ(urls.size(), 3u) << testing::PrintToString(urls);
    EXPECT_EQ(urls[0], "/api/glob[1-5]");
    EXPECT_EQ(urls[1], "/api/glob{a,b,c}");
    EXPECT_EQ(urls[2], "/api/chat[1-3]");
}

TEST_F(ToolEscapeLive, UrlsAreJudgedOnWhatIsRequested) {
    ASSERT_FALSE(inside_.base().empty());
    ASSERT_FALSE(outside_.base().empty());
    const std::string secret = inside_.url("/secret");
    const std::string outside_file = dir_.put("outside.txt", "outside");
    dir_.put("allowed/inside.txt", "inside");
    std::filesystem::create_symlink(outside_file, allowed_ + "/link.txt");
    std::filesystem::create_symlink(dir_.root(), allowed_ + "/up");
    const std::string host = "http://127.0.0.1:";
    const struct {
        const char* label;
        std::string url;
    } refused[] = {
        {"dot segments", api("../secret")},
        {"escaped dot segments", api("%2e%2E/secret")},
        {"an escaped slash", api("..%2Fsecret")},
        {"the prefix as userinfo", host + inside_port() + "@127.0.0.1:" + outside_port() + "/api/stolen"},
        {"userinfo of its own", host.substr(0, 7) + "user:pw@127.0.0.1:" + inside_port() + "/api/x"},
        {"another port", host + outside_port() + "/api/x"},
        {"a fragment before the path", host + inside_port() + "#/api/"},
        {"a backslash", host + inside_port() + "\\@127.0.0.1:" + outside_port() + "/api/"},
        {"file dot segments", "file://" + allowed_ + "/../outside.txt"},
        {"a file link out of the folder", "file://" + allowed_ + "/link.txt"},
        {"a folder link out of the folder", "file://" + allowed_ + "/up/outside.txt"},
        {"a folder whose name starts like the allowed one", "file://" + allowed_ + "-not/x"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(error_of("tool_call_policy", {get_spec(c.url), policy()}),
                  std::string(kBlocked) + "http_get URL is outside policy.url_prefixes")
            << c.label << ": " << c.url;
    }
    EXPECT_EQ(received(outside_), std::vector<std::string>());
    EXPECT_EQ(received(inside_), std::vector<std::string>()) << "nothing refused went out";

    // What the policy does allow still works, sent as it was judged.
    EXPECT_EQ(call("tool_call_policy", {get_spec(api("a/./b/../c%7e")), policy()}).as_str(), "api /api/a/c~");
    EXPECT_EQ(call("tool_call_policy", {get_spec("file://" + allowed_ + "/inside.txt"), policy()}).as_str(), "inside");
    EXPECT_EQ(call("tool_call_policy", {get_spec("file://" + allowed_ + "/../allowed/inside.txt"), policy()}).as_str(),
              "inside");
    // The text check of a plain request is unchanged: the client itself
    // never sees a raw CR or LF.
    EXPECT_EQ(error_of("http_get", {text(api("x\r\nHost: evil"))}), "http_get(): URL contains unsupported characters");
}

TEST_F(ToolEscapeLive, FileUrlsNeedAFileFolderInThePolicy) {
    const Value only_tools = dict({{"tools", strings({"http_get"})}});
    EXPECT_EQ(error_of("tool_call_policy", {get_spec("file:///proc/self/environ"), only_tools}),
              std::string(kBlocked) + "http_get file:// URL requires a file:// folder in policy.url_prefixes");
    const Value web_only = dict({{"url_prefixes", strings({""})}});
    EXPECT_EQ(error_of("tool_call_policy", {get_spec("file:///proc/self/environ"), web_only}),
              std::string(kBlocked) + "http_get URL is outside policy.url_prefixes");
}

TEST_F(ToolEscapeLive, EveryRedirectHopIsChecked) {
    ASSERT_FALSE(inside_.base().empty());
    ASSERT_FALSE(outside_.base().empty());
    const auto hop = [](const std::string& to, const char* code = "302") {
        return "redirect?code=" + std::string(code) + "&to=" + ZevoStd::url_encode_text(to);
    };
    const std::string away = outside_.url("/echo");
    const std::string leave = "http_get(): redirect target is outside policy.url_prefixes";

    // A chain that stays inside is followed to its end.
    EXPECT_EQ(call("tool_call_policy", {get_spec(api(hop("/api/" + hop("done", "301"), "308"))), policy()}).as_str(),
              "api /api/done");
    // One that leaves, at once or at a later hop, goes no further.
    EXPECT_EQ(error_of("tool_call_policy", {get_spec(api(hop(away))), policy()}), leave);
    EXPECT_EQ(error_of("tool_call_policy", {get_spec(api(hop("/api/" + hop(away)))), policy()}), leave);
    EXPECT_EQ(error_of("tool_call_policy", {get_spec(api(hop("/secret"))), policy()}), leave);
    // A 307 would repeat the method, the headers and the body: none of them
    // reach the other host.
    const Value post = dict({{"name", text("http_request")},
                             {"url", text(api(hop(away, "307")))},
                             {"headers", dict({{"X-Api-Key", text("key-1")}})},
                             {"json", dict({{"secret", text("body-1")}})}});
    EXPECT_EQ(error_of("tool_call_policy", {post, policy()}),
              "http_request(): redirect target is outside policy.url_prefixes");
    EXPECT_EQ(received(outside_), std::vector<std::string>());
    const std::string lines = host_test::slurp(log_);
    EXPECT_NE(lines.find("\"event\":\"execution_failed\",\"tool\":\"http_request\""), std::string::npos) << lines;
}

TEST_F(ToolEscapeLive, ToolChildrenSeeNoApprovalVariables) {
    vars_.set("ZEVO_TOOL_APPROVAL_TOKEN", "tok-secret");
    vars_.set("ZEVO_TOOL_AUTO_APPROVE", "1");
    vars_.set("ZEVO_TOOL_APPROVAL", "allow");
    vars_.set("ZEVO_TOOL_APPROVAL_REQUEST_FILE", dir_.path("request.json"));
    vars_.set("ZEVO_TOOL_APPROVAL_COMMAND", "echo no");
    const Value policy = dict({{"allow_shell", Value::boolean(true)},
                               {"approval", Value::boolean(true)},
                               {"approval_token", text("tok-secret")}});
    const Value spec = dict({{"name", text("shell")},
                             {"command", text("env | grep '^ZEVO_TOOL_' | grep -v AUDIT_LOG; echo end")}});
    EXPECT_EQ(call("tool_call_policy", {spec, policy}).as_str(), "end\n");
    EXPECT_EQ(call("tool_call", {spec}).as_str(), "end\n");
}

TEST_F(ToolEscapeLive, TheApproverSeesTheWholeRequest) {
    const std::string seen = dir_.path("seen.txt");
    const std::string marker = dir_.path("touched");
    vars_.set("ZEVO_TOOL_APPROVAL_COMMAND",
              "printf %s \"$ZEVO_TOOL_APPROVAL_TARGET\" > '" + seen +
                  "'; case \"$ZEVO_TOOL_APPROVAL_TARGET\" in *touch*) echo no;; *) echo yes;; esac");
    const Value policy = dict({{"allow_shell", Value::boolean(true)}, {"approval", Value::boolean(true)}});
    const auto shell = [](const std::string& command) {
        return dict({{"name", text("shell")}, {"command", text(command)}});
    };

    // A tail that a cut-down text would hide is seen, and refused.
    const std::string hidden = "echo " + std::string(200, 'a') + " && touch '" + marker + "'";
    EXPECT_EQ(error_of("tool_call_policy", {shell(hidden), policy}),
              std::string(kBlocked) + "approval command denied tool 'shell' with response 'no'");
    EXPECT_EQ(host_test::slurp(seen), hidden);
    EXPECT_FALSE(std::filesystem::exists(marker));

    // Control bytes never reach the approver as such.
    const std::string escapes = "echo '\x1b[2J\x1b[1A' \xff \xc2\x9b end";
    EXPECT_EQ(call("tool_call_policy", {shell(escapes), policy}).as_str(), "\x1b[2J\x1b[1A \xff \xc2\x9b end\n");
    EXPECT_EQ(host_test::slurp(seen), "echo '\\x1b[2J\\x1b[1A' \\xff \\xc2\\x9b end");

    // Nor does a request too long to show whole: it is refused unasked.
    std::filesystem::remove(seen);
    const std::string long_command = "echo " + std::string(5000, 'b');
    EXPECT_EQ(error_of("tool_call_policy", {shell(long_command), policy}),
              std::string(kBlocked) + "approval request for tool 'shell' is too long to show whole (5005 bytes; at most 4096)");
    EXPECT_FALSE(std::filesystem::exists(seen));

    // The console question shows the same text.
    vars_.set("ZEVO_TOOL_APPROVAL_COMMAND", "");
    vars_.set("ZEVO_TOOL_INTERACTIVE_APPROVAL", "1");
    builtin_test::FeedIn answer("no\n");
    builtin_test::CaptureErr prompt;
    EXPECT_NE(error_of("tool_call_policy", {shell(escapes), policy}), "");
    EXPECT_EQ(prompt.text(), "[Zevo tool approval] Allow shell command=echo '\\x1b[2J\\x1b[1A' \\xff \\xc2\\x9b end? type yes: ");
}

TEST_F(ToolEscapeLive, AuditAndRequestLinesAreStrictJson) {
    const std::string request = dir_.path("request.json");
    vars_.set("ZEVO_TOOL_APPROVAL_REQUEST_FILE", request);
    vars_.set("ZEVO_TOOL_APPROVAL_RESPONSE_FILE", dir_.path("response.json"));
    vars_.set("ZEVO_TOOL_APPROVAL_FILE_TIMEOUT_MS", "0");
    const Value needs_approval = dict({{"allow_shell", Value::boolean(true)}, {"approval", Value::boolean(true)}});
    const Value open = dict({{"allow_shell", Value::boolean(true)}});
    const Value spec = dict({{"name", text("shell")}, {"command", text("printf '\xff\xfe\xc3' # \xed\xa0\x80 \x1b")}});
    EXPECT_NE(error_of("tool_call_policy", {spec, needs_approval}), "");
    EXPECT_EQ(call("tool_call_policy", {spec, open}).as_str(), "\xff\xfe\xc3");
    EXPECT_EQ(error_of("tool_call_policy", {spec, dict({})}), std::string(kBlocked) + "shell tool requires allow_shell: true");
    // policy_allowed and approval_denied, policy_allowed and executed, policy_denied.
    EXPECT_EQ(strict_json_lines(log_), 5) << host_test::slurp(log_);
    EXPECT_EQ(strict_json_lines(request), 1) << host_test::slurp(request);
    // Each byte outside valid UTF-8 is U+FFFD, written as its escape.
    EXPECT_NE(host_test::slurp(log_).find(R"("target":"printf '\ufffd\ufffd\ufffd' # \ufffd\ufffd\ufffd \u001b")"),
              std::string::npos)
        << host_test::slurp(log_);
}

}  // namespace
