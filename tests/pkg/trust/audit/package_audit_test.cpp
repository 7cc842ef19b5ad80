// The package audit's source rules as one table of lines and the kinds they
// yield in each kind of package, then the driver's order, messages and roots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audit_test_support.h"
#include "pkg_test_support.h"
#include "trust/audit/audit.h"

namespace {

using namespace pkg_test;
using namespace audit_test;
using Kinds = std::vector<std::string>;

// Under this policy a call to 'run' passes and a call to 'stop' is a plugin_policy finding. The
// tests below never write the manifest it lists, so the audit can also report on the policy file
// itself.
const std::string kPolicy =
    R"({"version": 1, "sandbox": "manifest-locked", "manifests": ["plugins/a.zevo-plugin.json"], "allowed_exports": ["run"]})";
// With no allowed_exports the export check has nothing to compare with, so the 'stop' call that
// kPolicy flags yields no finding here.
const std::string kPolicyNoExports =
    R"({"version": 1, "sandbox": "manifest-locked", "manifests": ["plugins/a.zevo-plugin.json"]})";
const std::string kTools = R"({"version": 1, "tools": ["http_get"], "url_prefixes": ["https://a/"]})";

// Unscoped on purpose of use: std::to_string in the trace below takes the value as a plain number,
// 0 for kBare to 3 for kToolPolicy. kBare means that no policy file is written.
enum Package { kBare, kPluginPolicy, kPluginPolicyNoExports, kToolPolicy };

struct LineCase {
    std::string line;
    Package package;
    // Compared as a whole list, so order and repeats count: the last row expects plugin_policy
    // three times, once for each plugin call on its line.
    Kinds kinds;
};

const std::string kNative = "native ffi/plugin", kPlugin = "plugin_policy", kDirect = "direct tool call";

TEST(PkgPackageAudit, SourceRulesByLine) {
    const LineCase cases[] = {
        {"plugin_load(path)", kBare, {kPlugin, kNative}},
        {"plugin.load(path)", kPluginPolicy, {kPlugin, kNative}},
        {"plugin_call(p, 'run')", kPluginPolicy, {}},
        {"plugin_call(p, 'stop')", kPluginPolicy, {kPlugin}},
        {"plugin.call(p, \"st\\u006fp\")", kPluginPolicy, {kPlugin}},
        {"plugin_call(p, 'stop')", kPluginPolicyNoExports, {}},
        {"plugin_call(p, 'run')", kBare, {kNative}},
        {"plugin_load_manifest('./plugins/a.zevo-plugin.json')", kPluginPolicy, {}},
        {"plugin_load_manifest('plugins\\\\x\\\\..\\\\a.zevo-plugin.json')", kPluginPolicy, {}},
        {"plugin_load_manifest('plugins/b.zevo-plugin.json')", kPluginPolicy, {kPlugin}},
        {"plugin_load_manifest('./plugins/a.zevo-plugin.json')", kBare, {kPlugin, kNative}},
        {"my_plugin_x = 1", kPluginPolicy, {kNative}},
        {"ffi.open(lib)", kBare, {kNative}},
        {"c_call(f)", kBare, {kNative}},
        {"tool_call_policy(spec, policy)", kBare, {"tool_policy"}},
        {"tool.call_policy(spec, policy)", kToolPolicy, {}},
        {"tool_call(spec)", kToolPolicy, {kDirect}},
        {"tool(spec)", kBare, {kDirect}},
        {"tool shell \"ls\"", kToolPolicy, {kDirect}},
        {"tools(x)", kBare, {}},
        {"os.run(\"ls\")", kBare, {"shell execution"}},
        {"// cmd_run_checked(\"ls\") in a comment", kBare, {"shell execution"}},
        {"task (job)", kBare, {"shell execution"}},
        {"tasks(job)", kBare, {}},
        {"my_http_get(url)", kBare, {"network access"}},
        {"http.request_retry_json(url)", kBare, {"network access"}},
        {"http_get url", kBare, {}},
        {"remove_tree(dir)", kBare, {"file deletion"}},
        {"fs.delete(p)", kBare, {"file deletion"}},
        {"text = \"python_\"", kBare, {"python bridge"}},
        {"p = \"C:\\tools\"", kBare, {"absolute Windows path"}},
        {"C:\\x", kBare, {"absolute Windows path"}},
        {"p = \"ABC:\\x\"", kBare, {}},
        {"os.run(http_get(url)) python_x ffi_y(\"D:\\z\") tool(a)", kBare,
         {"shell execution", "network access", "python bridge", kNative, "absolute Windows path", kDirect}},
        {"plugin_load(p) plugin_call(p, 'x') plugin_load_manifest('q.zevo-plugin.json') tool_call_policy(a, b)",
         kPluginPolicy, {kPlugin, kPlugin, kPlugin, "tool_policy"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line + " in package " + std::to_string(c.package));
        // Built anew for each row, because kBare rows follow rows that wrote a policy and must not
        // see it.
        Scratch s;
        s.write("f.zevo", "x = 1\n" + c.line + "\n");
        if (c.package == kPluginPolicy) s.write("zevo.plugins.json", kPolicy);
        if (c.package == kPluginPolicyNoExports) s.write("zevo.plugins.json", kPolicyNoExports);
        if (c.package == kToolPolicy) s.write("zevo.tools.json", kTools);
        ZevoPkg::AuditFindings source;
        for (const ZevoPkg::AuditFinding& f : audit(s.root()).findings) {
            // Findings about the policy files, such as a listed manifest that is not there, are
            // not the subject of this table and would upset the comparison.
            if (f.file != s.root() / "f.zevo") continue;
            EXPECT_EQ(f.line, 2);
            source.push_back(f);
        }
        EXPECT_EQ(kinds(source), c.kinds);
    }
}

TEST(PkgPackageAudit, MessagesLinesAndOrder) {
    Scratch s;
    s.write("a/f.zevo", "plugin_load(path)\r\n\nos.run(x) plugin_load_manifest(\"./p/../q.zevo-plugin.json\")");
    // Yields nothing, because zevo.tools.json is present; that the file itself breaks a rule is
    // reported separately, as the last message.
    s.write("b.zevo", "tool_call_policy(spec, policy)\n");
    s.write("empty.zevo", "");
    // A manifest without zevo.plugins.json beside the root is what brings up the first message.
    // Its path m.so is looked up in plugins, the manifest's own folder.
    s.write("plugins/m.zevo-plugin.json", R"({"path": "m.so"})");
    s.write("zevo.tools.json", R"({"version": 1})");
    const std::string root = s.root().generic_string(), f = root + "/a/f.zevo";
    const AuditRun run = audit(s.root());
    // The order is fixed: package plugin policy, sources by path, plugin manifests, then the tool
    // policy.
    EXPECT_EQ(messages(run.findings),
              (Kinds{"[audit] package plugin policy manifest missing: " + root + "/zevo.plugins.json",
                     "[audit] direct plugin_load requires a manifest and zevo.plugins.json at " + f + ":1",
                     "[audit] native ffi/plugin at " + f + ":1",
                     "[audit] plugin_load_manifest used but zevo.plugins.json is missing at " + f + ":3",
                     "[audit] shell execution at " + f + ":3",
                     "[audit] native ffi/plugin at " + f + ":3",
                     "[audit] plugin manifest missing string field 'name' at " + root + "/plugins/m.zevo-plugin.json",
                     "[audit] plugin manifest missing string field 'version' at " + root + "/plugins/m.zevo-plugin.json",
                     "[audit] plugin manifest missing or invalid 64-char 'sha256' at " + root +
                         "/plugins/m.zevo-plugin.json",
                     "[audit] plugin manifest missing non-empty string array 'exports' at " + root +
                         "/plugins/m.zevo-plugin.json",
                     "[audit] plugin manifest library not found: " + root + "/plugins/m.so at " + root +
                         "/plugins/m.zevo-plugin.json",
                     "[audit] tool policy manifest must contain non-empty string array 'tools' at " + root +
                         "/zevo.tools.json"}));
    EXPECT_EQ(run.findings[1].file, s.root() / "a/f.zevo");
    EXPECT_EQ(run.findings[0].line, 0);

    ::testing::internal::CaptureStdout();
    // The count must not depend on printing or on a list to fill, so it is compared with the
    // earlier run that collected findings.
    EXPECT_EQ(ZevoPkg::audit_package_findings(s.root(), false, nullptr), run.count);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(PkgPackageAudit, SingleFileAndMissingRoots) {
    Scratch s;
    s.write("one.zevo", "python_run()\ntool_call_policy(a, b)\n");
    // Given as the root below, this empty file is audited alone: the python_run() in p/f.zevo next
    // to it must not show up.
    s.write("p/zevo.tools.json", "");
    s.write("p/f.zevo", "python_run()\n");
    s.write("notes.txt", "python_run()\n");
    EXPECT_EQ(kinds(audit(s.root() / "one.zevo").findings), (Kinds{"python bridge", "tool_policy"}));
    EXPECT_EQ(messages(audit(s.root() / "p/zevo.tools.json").findings),
              (Kinds{"[audit] tool policy manifest is empty at " + s.root().generic_string() + "/p/zevo.tools.json"}));
    // The same text that is a finding in a .zevo file counts for nothing here, since a .txt root
    // is not a source.
    EXPECT_EQ(audit(s.root() / "notes.txt").count, 0);
    EXPECT_EQ(audit(s.root() / "missing").count, 0);
}

}  // namespace
