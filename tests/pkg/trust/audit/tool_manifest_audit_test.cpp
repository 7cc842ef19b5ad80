// zevo.tools.json rules: each policy text against the exact rule messages it
// yields, in order; then the fields every finding carries and the signature.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg_test_support.h"
#include "trust/audit/audit.h"
#include "trust/tool_policy_signature.h"

namespace {

using namespace pkg_test;
using Rules = std::vector<std::string>;

struct PolicyCase {
    const char* name;
    // The whole file content, so a row can also hold text that is empty or not JSON.
    std::string text;
    Rules rules;  // the rule messages, without "[audit] tool policy manifest " and " at <path>"
};

// The smallest policy that http_get allows: the tool demands url_prefixes. It has no braces, so a
// row can append members and let obj() close the object; a rule reported for such a row then stems
// from what was added.
const std::string kGet = R"("version": 1, "tools": ["http_get"], "url_prefixes": ["https://a/"])";
// http_request needs http_methods on top of url_prefixes, so rows about headers and limits start
// from here.
const std::string kRequest =
    R"("version": 1, "tools": ["http_request"], "url_prefixes": ["https://a/"], "http_methods": ["GET"])";
// shell needs both allow_shell as a bare true and command_prefixes; the row with the quoted "true"
// shows that a string does not do.
const std::string kShell = R"("version": 1, "tools": ["shell"], "allow_shell": true, "command_prefixes": ["git "])";

std::string obj(const std::string& members) { return "{" + members + "}"; }

// Messages are listed in the order the audit gives them, and repeats stay: two bad command
// prefixes yield the same message twice.
const std::vector<PolicyCase>& policy_cases() {
    // The token limit is tested on both sides, 512 bytes pass and 513 fail. An empty token without
    // approval breaks two rules at once. Escapes count as what they stand for, so \n in a raw
    // string here reaches the audit as a backslash and an n and is refused as a line feed. For the
    // limits, max_body_bytes may be 0 but not -1, while max_timeout may be 0.5 but not 0.
    static const std::vector<PolicyCase> cases = {
        {"empty", "", {"is empty"}},
        {"version only", R"({"version": 1})", {"must contain non-empty string array 'tools'"}},
        {"version as string, unknown tool",
         R"({"version": "1", "tools": ["http_get", "Shell"], "url_prefixes": ["https://a/"]})",
         {"must contain numeric field 'version': 1", "contains unknown tool 'Shell'"}},
        {"version 12 passes", R"({"version": 12, "tools": ["http_get"], "url_prefixes": ["https://a/"]})", {}},
        {"unparsable", "not json", {"must contain numeric field 'version': 1", "must contain non-empty string array 'tools'"}},
        {"bracket in a tool name ends the array", R"({"version": 1, "tools": ["sh]ell"]})",
         {"must contain non-empty string array 'tools'"}},
        {"approval MANUAL enables a token", obj(kGet + R"(, "approval": "MANUAL", "approval_token": "t0k3n-secret")"), {}},
        {"approval true and a message", obj(kGet + R"(, "approval": true, "approval_message": "ok?")"), {}},
        {"approval off word", obj(kGet + R"(, "approval": "Never")"), {}},
        {"approval unknown word", obj(kGet + R"(, "approval": "Sometimes")"),
         {"approval contains unsupported mode: Sometimes"}},
        {"approval number", obj(kGet + R"(, "approval": 1)"), {"approval must be a boolean or string mode"}},
        {"token without approval", obj(kGet + R"(, "approval": false, "approval_token": "t0k3n-secret")"),
         {"approval_token requires approval to be enabled"}},
        {"token too long", obj(kGet + R"(, "approval": "token", "approval_token": ")" + std::string(513, 'x') + "\""),
         {"approval_token must be 1..512 bytes and contain no newlines"}},
        {"token of 512 bytes", obj(kGet + R"(, "approval": "token", "approval_token": ")" + std::string(512, 'x') + "\""),
         {}},
        {"token empty and approval absent", obj(kGet + R"(, "approval_token": "")"),
         {"approval_token requires approval to be enabled",
          "approval_token must be 1..512 bytes and contain no newlines"}},
        {"token with a line feed", obj(kGet + R"(, "approval": "yes", "approval_token": "a\nb")"),
         {"approval_token must be 1..512 bytes and contain no newlines"}},
        {"token number", obj(kGet + R"(, "approval": true, "approval_token": 5)"), {"approval_token must be a string"}},
        {"message with a line break", obj(kGet + R"(, "approval_message": "a\rb")"),
         {"approval_message must not contain newlines"}},
        {"message number", obj(kGet + R"(, "approval_message": 3)"), {"approval_message must be a string"}},
        {"url prefixes without http tools", obj(kShell + R"(, "url_prefixes": ["https://a/"])"),
         {"url_prefixes requires http_get or http_request in tools"}},
        {"http tool without prefixes", R"({"version": 1, "tools": ["http_get"]})",
         {"http tools require non-empty 'url_prefixes'"}},
        {"empty and bad prefixes",
         R"({"version": 1, "tools": ["http_get"], "url_prefixes": ["", "ftp://x", "file:///tmp"]})",
         {"url_prefixes must not contain empty strings", "url prefix must start with http://, https://, or file://: ",
          "url prefix must start with http://, https://, or file://: ftp://x"}},
        {"request without methods", R"({"version": 1, "tools": ["http_request"], "url_prefixes": ["http://a"]})",
         {"http_request requires non-empty 'http_methods'"}},
        {"bad methods",
         R"({"version": 1, "tools": ["http_request"], "url_prefixes": ["http://a"], "http_methods": ["GET", "P0ST1", "PUT ", ""]})",
         {"http method contains unsupported characters: P0ST1", "http method contains unsupported characters: PUT ",
          "http_methods must not contain empty strings"}},
        {"headers", obj(kRequest + R"(, "allowed_headers": ["X-Ok_1", "Bad Header", ""], "required_headers": {"X-A": "v", "B:": "w", "C": "x\ny"})"),
         {"allowed_headers contains unsupported header name: Bad Header",
          "allowed_headers contains unsupported header name: ",
          "required_headers contains unsupported header name: B:",
          "required_headers contains unsupported newline characters"}},
        {"required headers empty", obj(kRequest + R"(, "required_headers": {})"),
         {"required_headers must be an object with string header values"}},
        {"required headers numbers", obj(kRequest + R"(, "required_headers": {"X-A": 1})"),
         {"required_headers must be an object with string header values"}},
        {"limits with request", obj(kRequest + R"(, "max_body_bytes": 0, "max_timeout": 0)"),
         {"max_timeout must be positive"}},
        {"negative body", obj(kRequest + R"(, "max_body_bytes": -1, "max_timeout": 0.5)"),
         {"max_body_bytes must be non-negative"}},
        {"request keys without request",
         obj(kGet + R"(, "http_methods": ["GET"], "allowed_headers": ["A"], "required_headers": {}, "max_body_bytes": 1, "max_timeout": 2)"),
         {"http_methods requires http_request in tools", "allowed_headers requires http_request in tools",
          "required_headers requires http_request in tools", "max_body_bytes requires http_request in tools",
          "max_timeout requires http_request in tools"}},
        {"shell complete", obj(kShell), {}},
        {"shell with quoted true and no prefixes", R"({"version": 1, "tools": ["shell"], "allow_shell": "true"})",
         {"shell requires 'allow_shell': true", "shell requires non-empty 'command_prefixes'"}},
        {"bad command prefixes",
         R"({"version": 1, "tools": ["shell"], "allow_shell": true, "command_prefixes": ["", "a\"b", "c\nd"]})",
         {"command_prefixes must not contain empty strings", "command prefix contains unsupported characters",
          "command prefix contains unsupported characters"}},
        {"shell keys without shell", obj(kGet + R"(, "allow_shell": true, "command_prefixes": ["ls"])"),
         {"allow_shell true requires shell in tools", "command_prefixes requires shell in tools"}},
    };
    // The table is a function-local static, built at the first call and alive until the program
    // ends, so handing out a reference is sound.
    return cases;
}

// rules_of() writes a policy, audits it with printing on and a list to fill, and checks that the
// return value, the list and, unless the caller asks for the output, the printed lines tell the
// same story.
class PkgToolManifestAudit : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test and calls this before the body, so
    // neither files in s_ nor settings of an earlier test carry over.
    void SetUp() override { clear_zevo_environment(); }
    fs::path policy() const { return s_.root() / "p/zevo.tools.json"; }
    Rules rules_of(const std::string& text, std::string* printed = nullptr) {
        // Replaces the policy alone. A signature written next to it stays, which the signature
        // test relies on when it changes the text afterwards.
        s_.write("p/zevo.tools.json", text);
        ZevoPkg::AuditFindings list;
        ::testing::internal::CaptureStdout();
        // Both outputs are requested, so the printed text can be held against the messages in the
        // list.
        const int count = ZevoPkg::audit_tool_manifest(policy(), true, &list);
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (printed) *printed = out;
        EXPECT_EQ(count, static_cast<int>(list.size()));
        const std::string head = "[audit] tool policy manifest ", tail = " at " + policy().generic_string();
        Rules rules;
        std::string lines;
        for (const ZevoPkg::AuditFinding& f : list) {
            EXPECT_EQ(f.kind, "tool_policy");
            EXPECT_EQ(f.file, policy());
            EXPECT_EQ(f.line, 0);
            // Builds the expected output: each message on a line of its own, in list order.
            lines += f.message + "\n";
            EXPECT_EQ(f.message.rfind(head, 0), 0u) << f.message;
            EXPECT_TRUE(f.message.size() >= tail.size() && f.message.ends_with(tail)) << f.message;
            // Cuts the fixed head and the path off, so "[audit] tool policy manifest is empty at
            // P" becomes "is empty", the form used in the table.
            rules.push_back(f.message.substr(head.size(), f.message.size() - head.size() - tail.size()));
        }
        // A caller that takes the output also takes over checking it, because the audit can print
        // a line that is no finding: the status of a valid signature.
        if (!printed) {
            EXPECT_EQ(out, lines);
        }
        return rules;
    }
    Scratch s_;
};

TEST_F(PkgToolManifestAudit, EachPolicyYieldsItsRulesInOrder) {
    for (const PolicyCase& c : policy_cases()) {
        std::string printed;
        EXPECT_EQ(rules_of(c.text, &printed), c.rules) << c.name;
        // Matters for the rows that carry this token, one accepted and one refused: in neither
        // case may the value be echoed.
        EXPECT_EQ(printed.find("t0k3n-secret"), std::string::npos) << c.name;
    }
}

TEST_F(PkgToolManifestAudit, MissingFileCountsWithoutAListOrPrinting) {
    ::testing::internal::CaptureStdout();
    // A policy file that does not exist is one finding, and it is counted even with no list and no
    // printing.
    EXPECT_EQ(ZevoPkg::audit_tool_manifest(s_.root() / "none/zevo.tools.json", false, nullptr), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(PkgToolManifestAudit, SignatureBesideThePolicy) {
    const std::string text = obj(kShell);
    s_.write("p/zevo.tools.json", text);
    // The rest of the test compares with this signature, so it stops here if none could be
    // written.
    ASSERT_TRUE(ZevoPkg::write_tool_policy_signature(policy()));
    std::string printed;
    // Writing the same bytes again leaves the signature valid. The output is taken because a valid
    // signature prints a line, while the list of findings stays empty.
    EXPECT_EQ(rules_of(text, &printed), Rules{});
    std::string status;
    ASSERT_TRUE(ZevoPkg::tool_policy_signature_status(policy(), status));
    // The line names the signature file, not the policy, which sets it apart from the findings.
    EXPECT_EQ(printed, "[audit] " + status + " at " + (s_.root() / "p/zevo.tools.sig").generic_string() + "\n");

    // Still a valid policy by its own rules, so the signature that no longer fits is the only
    // thing left to report.
    const std::string changed = obj(kShell + R"(, "approval": "on")");
    s_.write("p/zevo.tools.json", changed);
    // Fills status again, now with the reason for failing; the check below expects exactly that
    // text as the finding.
    ASSERT_FALSE(ZevoPkg::tool_policy_signature_status(policy(), status));
    // No output is taken here, so rules_of() also checks that the finding is the only line
    // printed.
    EXPECT_EQ(rules_of(changed), Rules{status});
}

TEST_F(PkgToolManifestAudit, TextTests) {
    EXPECT_TRUE(ZevoPkg::manifest_version_is_one("{\"version\"\n:\t10}"));
    // The 1 has to belong to version; one that follows another key does not count.
    EXPECT_FALSE(ZevoPkg::manifest_version_is_one("{\"version\": 2, \"x\": 1}"));
    // A member counts as present whatever its value, null included.
    EXPECT_TRUE(ZevoPkg::manifest_has_field("{\"approval\" : null}", "approval"));
    // The name must match up to its closing quote, or approval_token would pass for approval and
    // the rules that depend on approval being absent would go wrong.
    EXPECT_FALSE(ZevoPkg::manifest_has_field("{\"approval_token\": 1}", "approval"));
    EXPECT_TRUE(ZevoPkg::http_header_name_manifest_safe("X-Api_Key9"));
    // A name needs at least one character; the table's headers row shows the same refusal as a
    // message that ends in an empty name.
    EXPECT_FALSE(ZevoPkg::http_header_name_manifest_safe(""));
    EXPECT_FALSE(ZevoPkg::http_header_name_manifest_safe("X.Y"));
}

}  // namespace
