// The tool policy starter: what the source scan collects line by line, the
// file it writes, and the policy command with its report and refusals.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pkg_test_support.h"
#include "trust/tool_policy_starter.h"

namespace {

using namespace pkg_test;
using Set = std::set<std::string>;

TEST(PkgToolPolicyStarter, UrlPrefixes) {
    const struct {
        const char* url;
        const char* prefix;
    } cases[] = {
        {"https://api.example.com/v1/x", "https://api.example.com/"},
        {"https://api.example.com", "https://api.example.com"},
        {"http://h:8080/a/b?q=1", "http://h:8080/"},
        {"file:///tmp/data.json", "file://"},
        {"file://", "file://"},
        {"https://", "https://"},
        {"api.example.com/v1", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ZevoPkg::tool_url_prefix(c.url), c.prefix) << c.url;
}

// A source line and all that a scan of it alone must collect. An empty set is an expectation too:
// the line must add nothing of that kind.
struct ScanCase {
    const char* line;
    Set tools, urls, methods, headers;
    // Defaults to false so that only the lines naming the shell tool have to spell it out.
    bool shell = false;
};

TEST(PkgToolPolicyStarter, ScanOfOneLine) {
    // The scan works on plain text, not on parsed source: a tool name in a trailing `#` comment
    // counts once the line holds a spec call, while the same name on an ordinary line does not.
    // Methods are stored in upper case whatever the source uses. The shell tool sets a flag of its
    // own and stays out of `tools`.
    const std::vector<ScanCase> cases = {
        {R"(t = tool_spec("http_get", "https://api.example.com/v1/x"))", {"http_get"}, {"https://api.example.com/"}, {}, {}},
        {R"(t = tool.spec( 'http_request', {method: "post"}))", {"http_request"}, {}, {"POST"}, {}},
        // The tool name form counts only on a policy-aware line.
        {R"(p = tool_call_policy(x, {name = "http_request"}))", {"http_request"}, {}, {}, {}},
        {R"(d = {name: "http_get", tools: "http_request"})", {}, {}, {}, {}},
        {R"(r = llm.run_tools(model, ["http_get"]))", {"http_get"}, {}, {}, {}},
        {R"(r = llm_run_tools(model, specs) # http_request http_get)", {"http_get", "http_request"}, {}, {}, {}},
        // Methods on any line, the first one only; a quoted key is no method.
        {R"(opts.method = 'delete'; method: "put")", {}, {}, {"DELETE"}, {}},
        {R"({"method": "post"})", {}, {}, {}, {}},
        // Every URL of a line, unescaped first; the scheme alone ends nothing.
        {R"(a = ["https://a.example/x", 'http://b.example', "file:///etc/x", "ftp://c/"])",
         {},
         {"file://", "http://b.example", "https://a.example/"},
         {},
         {}},
        {R"(u = "https://d.example\/v2")", {}, {"https://d.example/"}, {}, {}},
        // Header names: every quoted key on a line that mentions headers.
        {R"(req = {"url": "https://e.example/", "headers": {"Accept": "json", "X-Trace_1": t}})",
         {},
         {"https://e.example/"},
         {},
         {"Accept", "X-Trace_1", "url"}},
        {R"(req = {"Accept": "json"})", {}, {}, {}, {}},
        {R"(s = tool_spec("shell", {command: "ls"}))", {}, {}, {}, {}, true},
        {R"(print("shell"); name = "shell")", {}, {}, {}, {}},
        {R"(s = tool_spec("shell") # with http_get)", {"http_get"}, {}, {}, {}, true},
    };
    for (const ScanCase& c : cases) {
        // A scan gathers over many lines, so each case needs a fresh one; otherwise finds from
        // earlier lines would show up in its sets.
        ZevoPkg::ToolPolicyScan scan;
        ZevoPkg::scan_tool_policy_line(c.line, scan);
        EXPECT_EQ(scan.tools, c.tools) << c.line;
        EXPECT_EQ(scan.url_prefixes, c.urls) << c.line;
        EXPECT_EQ(scan.methods, c.methods) << c.line;
        EXPECT_EQ(scan.headers, c.headers) << c.line;
        EXPECT_EQ(scan.shell_seen, c.shell) << c.line;
    }
}

// How every policy with http_request ends.
const std::string kHttpRequestEnd =
    "  \"max_timeout\": 60,\n  \"max_body_bytes\": 1048576,\n  \"approval\": false,\n  \"allow_shell\": false,\n"
    "  \"command_prefixes\": []\n}\n";

TEST(PkgToolPolicyStarter, ArraysAndTheFullFile) {
    EXPECT_EQ(ZevoPkg::json_array_from_set({}), "[]");
    // The order comes from std::set, not from insertion, so `a"q` precedes `b`, and the quote
    // inside it is escaped. Sorted arrays keep the generated file the same whatever order the
    // sources are read in.
    EXPECT_EQ(ZevoPkg::json_array_from_set({"b", "a\"q"}), R"(["a\"q", "b"])");
    ZevoPkg::ToolPolicyScan scan;
    scan.tools = {"http_get", "http_request"};
    scan.url_prefixes = {"https://a/"};
    scan.methods = {"GET", "POST"};
    scan.headers = {"Accept"};
    // With every set filled, the file shows all its optional lines. `http_methods` and the limits
    // do not appear in a policy for http_get alone, and `allowed_headers` is left out when no
    // header was found.
    EXPECT_EQ(ZevoPkg::starter_tool_policy_text(scan),
              "{\n"
              "  \"version\": 1,\n"
              "  \"tools\": [\"http_get\", \"http_request\"],\n"
              "  \"url_prefixes\": [\"https://a/\"],\n"
              "  \"http_methods\": [\"GET\", \"POST\"],\n"
              "  \"allowed_headers\": [\"Accept\"],\n" +
                  kHttpRequestEnd);
}

// Gives each test a package p that has a manifest but no sources, so a test adds just the lines it
// wants scanned. Name and version matter too: the JSON report repeats them.
class PkgPolicyCommand : public ::testing::Test {
protected:
    void SetUp() override { s_.write("p/zevo.pkg.json", "{\n  \"name\": \"weather\",\n  \"version\": \"0.3.1\"\n}\n"); }
    // Puts `policy` in front of the words and runs from the scratch root, so relative arguments,
    // the report path among them, are resolved there and not inside the package.
    PkgRun run(const std::vector<std::string>& words) {
        std::vector<std::string> args = {"policy"};
        args.insert(args.end(), words.begin(), words.end());
        return run_zevopkg(s_.root(), args);
    }
    // The full path, for runs given an absolute path or none. Runs given `p` print
    // `p/zevo.tools.json` instead.
    std::string policy_path() const { return (s_.root() / "p/zevo.tools.json").generic_string(); }
    Scratch s_;
};

// Last line of a successful run. It is absent when the new policy fails its audit.
const std::string kInfo = "[info] review url_prefixes and sign with zevopkg sign-policy before release\n";

TEST_F(PkgPolicyCommand, HttpGetStarterIsWrittenOnce) {
    s_.write("p/src/main.zevo", "# weather\nt = tool_spec(\"http_get\", \"https://api.example.com/v1/x\")\n");
    // A policy for http_get alone has no methods, headers, timeout or body limit; those lines come
    // with http_request.
    const std::string expected =
        "{\n"
        "  \"version\": 1,\n"
        "  \"tools\": [\"http_get\"],\n"
        "  \"url_prefixes\": [\"https://api.example.com/\"],\n"
        "  \"approval\": false,\n"
        "  \"allow_shell\": false,\n"
        "  \"command_prefixes\": []\n"
        "}\n";
    const PkgRun first = run({(s_.root() / "p").string()});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.out, "[OK] wrote tool policy -> " + policy_path() + "\n" + kInfo);
    EXPECT_EQ(s_.read("p/zevo.tools.json"), expected);

    // Adds a tool that would change the generated text. If the second run rewrote the policy, the
    // comparison with `expected` below would fail, so it proves more than the error message does.
    s_.write("p/src/more.zevo", "t = tool_spec(\"http_request\")\n");
    const PkgRun second = run({(s_.root() / "p").string()});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "[error] tool policy already exists: " + policy_path() + "\n");
    EXPECT_EQ(s_.read("p/zevo.tools.json"), expected);
}

TEST_F(PkgPolicyCommand, HttpRequestGetsDefaults) {
    // A path naming a file in the package stands for its folder.
    s_.write("p/a/b.zevo", "spec = tool.spec(\"http_request\", {timeout: 5})\n");
    const PkgRun r = run({(s_.root() / "p/zevo.pkg.json").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s_.read("p/zevo.tools.json"),
              "{\n"
              "  \"version\": 1,\n"
              "  \"tools\": [\"http_request\"],\n"
              "  \"url_prefixes\": [\"file://\"],\n"
              "  \"http_methods\": [\"GET\"],\n" +
                  kHttpRequestEnd);
}

TEST_F(PkgPolicyCommand, ReportIsRelativeToTheCurrentFolder) {
    // Each line adds its own part: the first the URL and the headers, the second the tool, the
    // third the method. The scan does not tie them to one call, so `post` counts although its
    // object is never passed to the tool. The `\r` line ends must not leak into any value.
    s_.write("p/main.zevo",
             "req = {\"url\": \"https://a.example/x\", \"headers\": {\"Accept\": \"json\"}}\r\n"
             "s = tool_spec(\"http_request\", req)\r\n"
             "o = {method: \"post\"}\r\n");
    // The report path is taken from the current folder, not from the package, so r.json lands
    // beside p.
    const PkgRun r = run({"p", "--json", "r.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] policy report written: r.json\n[OK] wrote tool policy -> p/zevo.tools.json\n" + kInfo);
    EXPECT_FALSE(fs::exists(s_.root() / "p/r.json"));
    // `POST` stands alone here: the `GET` default applies only when the scan finds no method at
    // all.
    EXPECT_EQ(s_.read("r.json"),
              "{\n"
              "  \"schema\": \"zevo.package.policy.v1\",\n"
              "  \"package\": \"weather\",\n"
              "  \"version\": \"0.3.1\",\n"
              "  \"passed\": true,\n"
              "  \"root\": \"p\",\n"
              "  \"policy\": \"p/zevo.tools.json\",\n"
              "  \"tools\": [\"http_request\"],\n"
              "  \"url_prefixes\": [\"https://a.example/\"],\n"
              "  \"http_methods\": [\"POST\"],\n"
              "  \"allowed_headers\": [\"Accept\", \"url\"],\n"
              "  \"shell_seen\": false,\n"
              "  \"requires_manual_command_prefixes\": false\n"
              "}\n");
    // `url` is no header, but it is a quoted key on the line that mentions headers, so it reaches
    // the policy as well as the report.
    EXPECT_NE(s_.read("p/zevo.tools.json").find("  \"allowed_headers\": [\"Accept\", \"url\"],\n"), std::string::npos);

    // Without name and version the folder's name and 0.0.0 stand in; the
    // http_get starter still reports its methods, empty.
    s_.write("q/zevo.pkg.json", "{}");
    s_.write("q/m.zevo", "tool_spec('http_get')\n");
    // Nothing has made the folder `out`, so writing the report has to create it.
    ASSERT_EQ(run({"q", "--json=out/q.json"}).status, 0);
    const std::string q = s_.read("out/q.json");
    EXPECT_NE(q.find("  \"package\": \"q\",\n  \"version\": \"0.0.0\",\n"), std::string::npos) << q;
    // The prefix default shows in the report too, while methods stay empty because `GET` is filled
    // in for http_request only.
    EXPECT_NE(q.find("  \"url_prefixes\": [\"file://\"],\n  \"http_methods\": [],\n  \"allowed_headers\": [],\n"),
              std::string::npos)
        << q;
}

TEST_F(PkgPolicyCommand, RefusalsWriteNothing) {
    s_.write("p/main.zevo", "a = tool_spec(\"http_get\")\n");
    // One shell spec anywhere in the package stops the whole run, even though http_get alone would
    // have given a policy. The `command_prefixes` in the source are not taken over.
    s_.write("p/tools/run.zevo", "b = tool_spec(\"shell\", {command_prefixes: [\"ls\"]})\n");
    s_.write("bare/main.zevo", "a = tool_spec(\"http_get\")\n");
    // A manifest of zero bytes is treated like a missing one, whereas `{}` in the folder `none` is
    // enough to get past this check.
    s_.write("empty/zevo.pkg.json", "");
    s_.write("empty/main.zevo", "a = tool_spec(\"http_get\")\n");
    s_.write("none/zevo.pkg.json", "{}");
    // The name appears in a print call, not in a tool spec, so the scan finds nothing to write a
    // policy for.
    s_.write("none/main.zevo", "print(\"http_get\")\n");
    const struct {
        std::string dir, err;
    } cases[] = {
        {"p", "shell tool policy requires manual command_prefixes; create p/zevo.tools.json explicitly"},
        {"bare", "zevo.pkg.json not found for policy generation: bare/zevo.pkg.json"},
        {"empty", "zevo.pkg.json not found for policy generation: empty/zevo.pkg.json"},
        {"none", "no policy-aware http_get/http_request tool specs found under none"},
    };
    for (const auto& c : cases) {
        const PkgRun r = run({c.dir, "--json", "r.json"});
        EXPECT_EQ(r.status, 1) << c.dir;
        EXPECT_EQ(r.out, "") << c.dir;
        EXPECT_EQ(r.err, "[error] " + c.err + "\n") << c.dir;
        EXPECT_FALSE(fs::exists(s_.root() / c.dir / "zevo.tools.json")) << c.dir;
        // All cases name the same report, so this also shows that no earlier refusal left one
        // behind.
        EXPECT_FALSE(fs::exists(s_.root() / "r.json")) << c.dir;
    }
}

TEST_F(PkgPolicyCommand, ALinkNamedLikeThePolicyIsKept) {
    // Even a link whose target is gone is a policy the user put there.
    s_.write("p/main.zevo", "a = tool_spec(\"http_get\")\n");
    // The first argument is the target, which does not exist, and the second is the link. An
    // existence test that follows links would call this path free.
    fs::create_symlink(s_.root() / "gone.json", s_.root() / "p/zevo.tools.json");
    const PkgRun r = run({"p"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] tool policy already exists: p/zevo.tools.json\n");
    EXPECT_TRUE(fs::is_symlink(s_.root() / "p/zevo.tools.json"));
    // Writing through the link would have created its target, so the missing file shows that
    // nothing was written.
    EXPECT_FALSE(fs::exists(s_.root() / "gone.json"));
}

TEST_F(PkgPolicyCommand, Words) {
    const std::string usage =
        "Usage:\n  zevopkg policy [path] [--json report.json]\n"
        "Scans package tool_spec/tool.spec calls and writes a starter zevo.tools.json policy.\n";
    // Help wins over a path, and an empty report path is refused in either spelling and position.
    // An unknown option such as `--dry-run` is taken as the package path, so the error is about a
    // manifest missing there.
    const struct {
        std::vector<std::string> words;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"p", "-h"}, 0, usage, ""},
        {{"p", "q"}, 1, "", "[error] policy accepts at most one path and optional --json\n"},
        {{"p", "--json"}, 1, "", "[error] policy --json requires an output path\n"},
        {{"--json=", "p"}, 1, "", "[error] policy --json requires an output path\n"},
        {{"--dry-run"}, 1, "", "[error] zevo.pkg.json not found for policy generation: --dry-run/zevo.pkg.json\n"},
    };
    for (const auto& c : cases) {
        const PkgRun r = run(c.words);
        EXPECT_EQ(r.status, c.status) << c.words.back();
        EXPECT_EQ(r.out, c.out) << c.words.back();
        EXPECT_EQ(r.err, c.err) << c.words.back();
    }
    // No path: the current folder.
    s_.write("p/main.zevo", "a = tool_spec(\"http_get\")\n");
    // Works only because none of the runs above left a policy in p; with one there, this run would
    // be refused. Without a path argument the message carries the full path.
    const PkgRun here = run_zevopkg(s_.root() / "p", {"policy"});
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(here.out, "[OK] wrote tool policy -> " + policy_path() + "\n" + kInfo);
}

TEST_F(PkgPolicyCommand, TheNewFileIsAudited) {
    // A signature left from an earlier policy no longer matches the new
    // file: the audit says so and the command fails, the file written.
    s_.write("p/main.zevo", "a = tool_spec(\"http_get\")\n");
    // A well-formed record whose hash `00` cannot match any policy the command writes.
    s_.write("p/zevo.tools.sig",
             "{\n  \"version\": 1,\n  \"source\": \"zevo.tools.json\",\n  \"algorithm\": \"sha256-tool-policy-v1\",\n"
             "  \"hash\": \"00\",\n  \"keyId\": \"unsigned-integrity\",\n  \"signature\": \"00\"\n}\n");
    const PkgRun r = run({"p"});
    EXPECT_EQ(r.status, 1);
    // `rfind` with position 0 tests for a prefix: the success line must come first and the audit
    // directly after it, while the wording of the audit is left open.
    EXPECT_EQ(r.out.rfind("[OK] wrote tool policy -> p/zevo.tools.json\n[audit] ", 0), 0u) << r.out;
    // The advice to sign and release must not follow a failed audit.
    EXPECT_EQ(r.out.find("[info]"), std::string::npos);
    EXPECT_EQ(r.err, "[error] generated tool policy failed audit\n");
    EXPECT_TRUE(fs::exists(s_.root() / "p/zevo.tools.json"));
}

TEST_F(PkgPolicyCommand, AnUnwritableReportLeavesThePolicy) {
    s_.write("p/main.zevo", "a = tool_spec(\"http_get\")\n");
    // A plain file where the report needs a folder, so r.json can be neither created nor have its
    // parent made.
    s_.write("blocker", "");
    const PkgRun r = run({"p", "--json", "blocker/r.json"});
    EXPECT_EQ(r.status, 1);
    // The policy has been written by now, yet no success line is printed; the error on the other
    // stream is the only message.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "[error] failed to write policy JSON report: blocker/r.json\n");
    // The policy is written before the report and is not taken back when the report fails. Running
    // the command again would therefore stop at "tool policy already exists" until the file is
    // removed.
    EXPECT_TRUE(fs::exists(s_.root() / "p/zevo.tools.json"));
}

}  // namespace
