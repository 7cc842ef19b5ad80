// zevopkg recover-token against the loopback registry.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "curl_environment.h"
#include "registry/token_recovery.h"

namespace {

using namespace pkg_test;

// Goes to standard output for a wrong number of words (status 1) as well as for --help (status 0).
const std::string kUsage =
    "Usage:\n  zevopkg recover-token <user> --secrets-file <file|-> [--json report.json]\n"
    "  zevopkg recover-token <user> <recovery-code> [new-token] [--json report.json]\n";

TEST(PkgRecoverToken, SecretWords) {
    // The accepted length runs from 8 to 256 with both ends included, so 7 and 257 fail. A double
    // quote, a carriage return or a line feed is refused at any length, while blanks are allowed.
    struct Case {
        std::string text;
        bool safe;
    } cases[] = {
        {std::string(7, 'c'), false}, {std::string(8, 'c'), true},   {std::string(256, 'c'), true},
        {std::string(257, 'c'), false}, {"code\"1234", false},       {"code\r1234", false},
        {"code\n1234", false},          {"with blank 123", true},    {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ZevoPkg::cli_secret_safe(c.text), c.safe) << c.text.size();
}

// Everything refused before a request is made, and the words that decide
// it; the registry URL points at nothing, so any request would fail
// differently.
TEST(PkgRecoverToken, RefusedBeforeAnythingIsSent) {
    Scratch s;
    CurlEnvironment env(s.root());
    InFolder in(s.root());
    const std::string url = unreachable_registry_url();
    // The shortest code that is accepted, so rows that use it fail for some other reason.
    const std::string code(8, 'c');
    // Each row breaks one rule and keeps the others, so the message shows which check fired.
    // --json at the end and --json= with nothing after it are treated alike. The last row sits on
    // the valid limits, a code of 256 and a token of 8 characters, and therefore gets as far as
    // the request.
    struct Case {
        bool with_url;
        std::vector<std::string> words;
        int status;
        std::string out, err;
    } cases[] = {
        {true, {"alice"}, 1, kUsage, ""},
        {true, {"alice", code, "token123", "four"}, 1, kUsage, ""},
        {true, {"alice", code, "--help"}, 0, kUsage, ""},
        {true, {"alice", code, "--json"}, 1, "", "[error] recover-token --json requires an output path\n"},
        {true, {"alice", code, "--json="}, 1, "", "[error] recover-token --json requires an output path\n"},
        {false, {"alice", code}, 1, "", "[error] recover-token requires ZEVO_REGISTRY_URL\n"},
        {true, {"", code}, 1, "", "[error] recover-token requires a valid user\n"},
        {true, {"al\"ice", code}, 1, "", "[error] recover-token requires a valid user\n"},
        {true, {"al\nice", code}, 1, "", "[error] recover-token requires a valid user\n"},
        {true, {"alice", std::string(7, 'c')}, 1, "", "[error] recover-token requires a valid recovery code\n"},
        {true, {"alice", std::string(257, 'c')}, 1, "", "[error] recover-token requires a valid recovery code\n"},
        {true, {"alice", code, "short"}, 1, "",
         "[error] new token must be 8-256 chars and must not contain quotes or newlines\n"},
        {true, {"alice", code, std::string(257, 't')}, 1, "",
         "[error] new token must be 8-256 chars and must not contain quotes or newlines\n"},
        // Checks passed: the request itself fails.
        {true, {"alice", std::string(256, 'c'), std::string(8, 't')}, 1, "",
         "[error] HTTP registry token recovery failed at " + url + "/api/tokens/recover\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err.empty() ? c.out : c.err);
        std::vector<std::string> words = {"recover-token"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        // The variable exists only in rounds that ask for it and goes away at the end of the
        // round, so the row without a URL really runs without one.
        std::optional<EnvVar> base;
        // The two extra slashes must be dropped: the last row expects the address with a single
        // slash before api.
        if (c.with_url) base.emplace("ZEVO_REGISTRY_URL", url + "//");
        const PkgRun r = run_entry(words);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(PkgRecoverToken, RecoversThroughTheRegistry) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry;
    registry.route("POST", "/api/tokens/recover", 200,
                   "{\"user\":\"alice\",\"token\":\"new-token-1\",\"recoveryCode\":\"next-code-2\"}\n");
    // An admin token is set on purpose, to show below that recovery does not send it. The user
    // proves the claim with the code alone.
    const std::vector<std::string> vars = {"ZEVO_REGISTRY_URL=" + registry.url(), "ZEVO_REGISTRY_TOKEN=admin-secret",
                                           "HOME=" + s.root().string()};
    const std::string code = "rc-0123456789";

    // Nothing has created the folder out beforehand, so the command has to make it for the report.
    PkgRun r = run_zevopkg(s.root(), {"recover-token", "alice", code, "--json", "out/r.json"}, vars);
    EXPECT_EQ(r.status, 0) << r.err;
    // The new token and the next code are printed on standard output, after the line about the
    // report.
    EXPECT_EQ(r.out,
              "[OK] recover-token report written: out/r.json\n[OK] recovered registry token for alice\n"
              "token: new-token-1\nrecoveryCode: next-code-2\n");
    const std::string report = s.read("out/r.json");
    // The report only says whether a token and a code came back. Neither value is written to the
    // file, so the printed lines are the place to get them.
    EXPECT_EQ(report,
              "{\n  \"schema\": \"zevo.registry.recover_token.v1\",\n  \"user\": \"alice\",\n"
              "  \"registry_url\": \"" + registry.url() + "\",\n  \"passed\": true,\n"
              "  \"requested_token_supplied\": false,\n  \"token_returned\": true,\n"
              "  \"recovery_code_returned\": true\n}\n");
    std::vector<FakeRequest> seen = registry.recorded();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/api/tokens/recover");
    // Without a proposed token the body has no token member at all, rather than an empty one.
    EXPECT_EQ(seen[0].body, "{\"user\":\"alice\",\"recoveryCode\":\"" + code + "\"}\n");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(seen[0].has_header("Authorization"));

    // A proposed token, an answer without either member, a report named -h;
    // an empty third word proposes nothing.
    registry.route("POST", "/api/tokens/recover", 200, "{\"ok\":true}");
    // The word after --json is taken as the path whatever it looks like, so -h names a file here
    // and does not ask for help.
    r = run_zevopkg(s.root(), {"recover-token", "alice", code, "wanted-token", "--json", "-h"}, vars);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] recover-token report written: -h\n[OK] recovered registry token for alice\n");
    // The first flag tells what the caller asked for and the other two what the answer held, so
    // true can stand beside two false values.
    EXPECT_NE(s.read("-h").find("\"requested_token_supplied\": true,\n  \"token_returned\": false,\n"
                                "  \"recovery_code_returned\": false\n"),
              std::string::npos);
    r = run_zevopkg(s.root(), {"recover-token", "alice", code, ""}, vars);
    // The answer holds neither a token nor a code, so no empty lines are printed for them.
    EXPECT_EQ(r.out, "[OK] recovered registry token for alice\n");
    seen = registry.recorded();
    ASSERT_EQ(seen.size(), 3u);
    // The first request was checked above; the second carries the proposed token, and the third
    // shows that an empty word adds no member.
    EXPECT_EQ(seen[1].body, "{\"user\":\"alice\",\"recoveryCode\":\"" + code + "\",\"token\":\"wanted-token\"}\n");
    EXPECT_EQ(seen[2].body, "{\"user\":\"alice\",\"recoveryCode\":\"" + code + "\"}\n");

    registry.route("POST", "/api/tokens/recover", 500, "{\"error\":\"bad code\"}");
    r = run_zevopkg(s.root(), {"recover-token", "alice", code}, vars);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The error text in the registry's answer is not passed on; the user sees only the address
    // that failed.
    EXPECT_EQ(r.err, "[error] HTTP registry token recovery failed at " + registry.url() + "/api/tokens/recover\n");
}

// The registry has replaced the token and the recovery code by the time the
// report is written: a report that cannot be written must not lose them.
// The secrets can come from a file or standard input, where `ps` does not
// show them: the first line is the recovery code, the second the token.
TEST(PkgRecoverToken, SecretsFromAFileOrStandardInput) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry;
    registry.route("POST", "/api/tokens/recover", 200, "{\"token\":\"new-token-1\"}");
    InFolder in(s.root());
    EnvVar url("ZEVO_REGISTRY_URL", registry.url());
    const std::string code = "rc-0123456789";
    // The first line ends in a carriage return and a line feed. Both must be removed: a carriage
    // return left in the code would fail the check for secrets, and the request below expects the
    // bare code.
    s.write("both.txt", code + "\r\nwanted-token\n");
    // With only one line there is a code but no proposed token, so the request omits the token
    // member.
    s.write("code.txt", code + "\n");
    // Five characters, below the minimum of 8: a code read from a file has to pass the same check
    // as one given as a word.
    s.write("short.txt", "short\n");
    PkgRun r = run_entry({"recover-token", "alice", "--secrets-file", "both.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] recovered registry token for alice\ntoken: new-token-1\n");
    r = run_entry({"recover-token", "alice", "--secrets-file", "code.txt"});
    EXPECT_EQ(r.status, 0) << r.err;

    std::istringstream typed(code + "\nfrom-stdin-token\n");
    // The buffer of std::cin is swapped so that the command, given - as its file, reads the
    // prepared lines. The old buffer goes back straight after the run, before any check, because
    // typed ends with this test and std::cin would be left pointing at a destroyed buffer.
    std::streambuf* old_in = std::cin.rdbuf(typed.rdbuf());
    r = run_entry({"recover-token", "alice", "--secrets-file", "-"});
    std::cin.rdbuf(old_in);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<FakeRequest> seen = registry.recorded();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].body, "{\"user\":\"alice\",\"recoveryCode\":\"" + code + "\",\"token\":\"wanted-token\"}\n");
    EXPECT_EQ(seen[1].body, "{\"user\":\"alice\",\"recoveryCode\":\"" + code + "\"}\n");
    EXPECT_EQ(seen[2].body, "{\"user\":\"alice\",\"recoveryCode\":\"" + code + "\",\"token\":\"from-stdin-token\"}\n");

    // All rows end with status 1. An unreadable file is named in the message, whereas a code given
    // both as a word and through a file counts as wrong usage and prints the usage text on
    // standard output.
    struct Case {
        std::vector<std::string> words;
        std::string out, err;
    } cases[] = {
        {{"alice", "--secrets-file", "missing.txt"}, "",
         "[error] recover-token cannot read the recovery code from missing.txt\n"},
        {{"alice", "--secrets-file", "short.txt"}, "", "[error] recover-token requires a valid recovery code\n"},
        {{"alice", "--secrets-file"}, "", "[error] recover-token --secrets-file requires a file path or -\n"},
        {{"alice", code, "--secrets-file", "code.txt"}, kUsage, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"recover-token"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        r = run_entry(words);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // Still the three requests from before the table, so none of the refused runs reached the
    // registry.
    EXPECT_EQ(registry.recorded().size(), 3u);
}

TEST(PkgRecoverToken, UnwritableReportStillShowsTheNewSecrets) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry;
    registry.route("POST", "/api/tokens/recover", 200, "{\"token\":\"new-token-1\",\"recoveryCode\":\"next-code-2\"}");
    // A plain file occupies the folder's name, so blocked/r.json cannot be created. This run also
    // covers the --json=path form.
    s.write("blocked", "a file where a folder would go");
    const PkgRun r = run_zevopkg(s.root(), {"recover-token", "alice", "rc-0123456789", "--json=blocked/r.json"},
                                 {"ZEVO_REGISTRY_URL=" + registry.url(), "HOME=" + s.root().string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] failed to write recover-token JSON report: blocked/r.json\n");
    // The run fails because of the report, yet the values already issued by the registry are
    // printed. The [OK] lines are absent, so the output does not claim success.
    EXPECT_EQ(r.out, "token: new-token-1\nrecoveryCode: next-code-2\n");
}

TEST(PkgRecoverToken, TheCodeIsNeverSentWhereARedirectPoints) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry, elsewhere;
    // The second server would answer with a usable token, so a followed redirect would show up in
    // the output as well as in its list of requests.
    elsewhere.route("POST", "/steal", 200, "{\"token\":\"stolen\"}");
    const std::vector<std::string> vars = {"ZEVO_REGISTRY_URL=" + registry.url(), "HOME=" + s.root().string()};
    const std::string code = "rc-0123456789";
    // 307 and 308 would make curl send the same POST, body and all, on;
    // 302 would turn it into a GET there.
    for (int status : {307, 308, 302}) {
        SCOPED_TRACE(status);
        // Sets the redirect anew for each status; the target is a full address on the other
        // server.
        registry.redirect("POST", "/api/tokens/recover", status, elsewhere.url() + "/steal");
        const PkgRun r = run_zevopkg(s.root(), {"recover-token", "alice", code}, vars);
        EXPECT_EQ(r.status, 1);
        // A redirect is reported as a failed recovery at the original address, the same as an
        // error status.
        EXPECT_EQ(r.err, "[error] HTTP registry token recovery failed at " + registry.url() + "/api/tokens/recover\n");
        EXPECT_EQ(r.out.find("stolen"), std::string::npos);
    }
    // An empty list also rules out the GET that a 302 could lead to, not just a repeated POST.
    EXPECT_TRUE(elsewhere.recorded().empty());
    // One request for each of the three statuses, so a redirect does not cause a second attempt
    // either.
    EXPECT_EQ(registry.recorded().size(), 3u);
}

}  // namespace
