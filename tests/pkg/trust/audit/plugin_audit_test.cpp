// Plugin manifests and the plugin policy: each text against the exact rule
// messages it yields, the library hash taken in process, and the policy's
// cross-checks with the manifests found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audit_test_support.h"
#include "core/digests.h"
#include "pkg_test_support.h"
#include "trust/audit/plugin_audit.h"

namespace {

using namespace pkg_test;
using namespace audit_test;
using Rules = std::vector<std::string>;

// Written to disk as the library and hashed in the test from the same string, so the expected
// digest needs no fixed constant.
const std::string kLibrary = "native library bytes";

// The rule messages, without the head and the " at <file>" tail.
Rules rules(const ZevoPkg::AuditFindings& findings, const std::string& head, const fs::path& file) {
    // Both ends are checked and then cut off: "[audit] plugin manifest sha256 mismatch for L at F"
    // leaves "sha256 mismatch for L", which keeps the tables free of the scratch folder's path
    // where a rule does not name it.
    const std::string tail = " at " + file.generic_string();
    Rules out;
    for (const ZevoPkg::AuditFinding& f : findings) {
        EXPECT_EQ(f.file, file);
        EXPECT_EQ(f.line, 0);
        // rfind with start 0 can match at the very beginning only, so this is a starts-with test.
        EXPECT_EQ(f.message.rfind(head, 0), 0u) << f.message;
        EXPECT_TRUE(f.message.ends_with(tail)) << f.message;
        out.push_back(f.message.substr(head.size(), f.message.size() - head.size() - tail.size()));
    }
    return out;
}

// The path goes in without JSON escaping, so a row with lib\demo.so puts a single backslash in the
// file and still expects the library to be found. The extra text lands just before the closing
// brace and must therefore begin with a comma.
std::string manifest(const std::string& path, const std::string& sha, const std::string& extra = "") {
    return R"({"name": "demo", "version": "1.0.0", "path": ")" + path + R"(", "sha256": ")" + sha +
           R"(", "exports": ["run"])" + extra + "}";
}

TEST(PkgPluginManifestAudit, RulesByManifest) {
    Scratch s;
    // The manifest is written to p, so its path lib/demo.so leads here; paths are taken from the
    // manifest's folder, not from the root.
    s.write("p/lib/demo.so", kLibrary);
    const std::string hash = ZevoPkg::sha256_text(kLibrary);
    // A digest in capitals must match as well, since the comparison ignores letter case.
    std::string upper = hash;
    // std::toupper is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string lib = (s.root() / "p/lib/demo.so").generic_string();
    // Well formed but wrong: it passes the 64-character check, so the audit goes on to hash the
    // library and reports a mismatch. Cutting one digit from the real hash, as another row does,
    // fails the earlier check instead.
    const std::string other = std::string(64, 'a');
    // Quotas are judged by value, not spelling: 1.0 passes as an integer and 1.5 does not. For
    // max_memory_bytes 2^64 is accepted and 2^65 refused. An exports list that is empty gives way
    // to allowed_exports, so the row with "allowed_exports": ["a"] gets no message about exports.
    struct Case {
        // Path rules and the library lookup are separate. ../p/lib/demo.so and the absolute path
        // both lead to the real file with the right hash, so each yields its path rule alone,
        // while C:\lib\demo.so is also looked up as p/C:/lib/demo.so and not found. The path lib
        // names a folder, which exists but cannot be hashed.
        std::string text;
        // In the order the audit reports, which is not that of the text: max_memory_bytes comes
        // before max_call_ms although the row writes them the other way round.
        Rules rules;
    } cases[] = {
        {manifest("lib/demo.so", hash), {}},
        {manifest("lib\\demo.so", upper), {}},
        {manifest("./lib/x/../demo.so", hash, R"(, "max_call_ms": 1.0, "max_memory_bytes": 18446744073709551616)"), {}},
        {manifest("lib/demo.so", hash, R"(, "max_call_ms": 1.5, "max_memory_bytes": 36893488147419103232)"),
         {"max_memory_bytes must be a non-negative integer", "max_call_ms must be a non-negative integer"}},
        {manifest("lib/demo.so", hash, R"(, "max_call_ms": -1)"), {"max_call_ms must be a non-negative integer"}},
        {manifest("lib/demo.so", other), {"sha256 mismatch for " + lib}},
        {manifest("lib/none.so", hash.substr(1)),
         {"missing or invalid 64-char 'sha256'", "library not found: " + (s.root() / "p/lib/none.so").generic_string()}},
        {manifest("lib", hash), {"could not hash library: " + (s.root() / "p/lib").generic_string()}},
        {manifest("../p/lib/demo.so", hash), {"path must not escape with '..'"}},
        {manifest("C:\\lib\\demo.so", hash),
         {"path must be relative to the manifest",
          "library not found: " + (s.root() / "p/C:/lib/demo.so").generic_string()}},
        {manifest(lib, hash), {"path must be relative to the manifest"}},
        {manifest("lib/demo.so", hash, R"(, "host_capabilities": ["log", "disk", "log", "cancel"])"),
         {"unsupported host capability: disk", "duplicate host capability: log"}},
        {R"({"exports": [], "allowed_exports": ["a"], "sha256": "zz"})",
         {"missing string field 'path'", "missing string field 'name'", "missing string field 'version'",
          "missing or invalid 64-char 'sha256'"}},
        {"", {"missing string field 'path'", "missing string field 'name'", "missing string field 'version'",
              "missing or invalid 64-char 'sha256'", "missing non-empty string array 'exports'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row overwrites the same manifest, so the library beside it stays in place and one
        // file path serves for the tail.
        const fs::path file = s.write("p/demo.zevo-plugin.json", c.text);
        ZevoPkg::AuditFindings list;
        ::testing::internal::CaptureStdout();
        const int count = ZevoPkg::audit_plugin_manifest(file, false, &list);
        // The return value and the list must agree, as callers may pass no list and rely on the
        // count.
        EXPECT_EQ(count, static_cast<int>(list.size()));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(rules(list, "[audit] plugin manifest ", file), c.rules);
        for (const ZevoPkg::AuditFinding& f : list) EXPECT_EQ(f.kind, "plugin_manifest");
    }
}

// A library path is only ever hashed, never handed to a shell.
TEST(PkgPluginManifestAudit, LibraryPathReachesNoShell) {
    Scratch s;
    // A shell given this name would run the part in $( ) and create a file PWNED; taken as a plain
    // file name it has no effect.
    const std::string name = "x$(touch PWNED).so";
    s.write("packages/dep/" + name, kLibrary);
    // The digest has the valid length, so the audit does go on to open and hash the library
    // instead of stopping at the format rule.
    const fs::path file = s.write("packages/dep/a.zevo-plugin.json", manifest(name, std::string(64, '0')));
    InFolder in(s.root() / "packages/dep");
    ZevoPkg::AuditFindings list;
    ::testing::internal::CaptureStdout();
    ZevoPkg::audit_package_findings(s.root(), false, &list);
    ::testing::internal::GetCapturedStdout();
    // Only the last finding is examined. With a manifest but no zevo.plugins.json the run also
    // reports the missing policy, whose message lacks the head and tail that rules() insists on.
    EXPECT_EQ(rules(ZevoPkg::AuditFindings(list.end() - 1, list.end()), "[audit] plugin manifest ", file),
              Rules{"sha256 mismatch for " + (s.root() / "packages/dep" / name).generic_string()});
    // touch with a bare name writes to the working folder of the shell that runs it, so the
    // folders from the root down to the manifest's are each looked at.
    for (const fs::path& where : {s.root(), s.root() / "packages", s.root() / "packages/dep"})
        EXPECT_FALSE(fs::exists(where / "PWNED")) << where;
}

TEST(PkgPluginManifestAudit, ManifestsFoundBelowTheRoot) {
    Scratch s;
    s.write("b/x.zevo-plugin.json", "");
    s.write("a/deep/y.zevo-plugin.json", "");
    // Left out of the result: the ending is compared with its exact letter case.
    s.write("a/z.zevo-plugin.JSON", "");
    s.write("c.zevo-plugin.json", "");
    // Sorted by path, whatever the order of writing. The files are empty, so finding a manifest
    // depends on its name and not on its content.
    EXPECT_EQ(ZevoPkg::package_plugin_manifests(s.root()),
              (std::vector<fs::path>{s.root() / "a/deep/y.zevo-plugin.json", s.root() / "b/x.zevo-plugin.json",
                                     s.root() / "c.zevo-plugin.json"}));
    // A root that is itself a manifest gives a list of just that file.
    EXPECT_EQ(ZevoPkg::package_plugin_manifests(s.root() / "c.zevo-plugin.json"),
              std::vector<fs::path>{s.root() / "c.zevo-plugin.json"});
    EXPECT_TRUE(ZevoPkg::package_plugin_manifests(s.root() / "missing").empty());
}

struct PolicyCase {
    const char* name;
    std::string policy;
    Rules rules;
};

TEST(PkgPluginPolicyAudit, RulesAndCrossChecks) {
    Scratch s;
    // The three manifests differ so that the cross-checks can tell them apart: a declares run and
    // stop, b and c only run. Allowing stop is therefore reported for b and c, but not for a.
    s.write("plugins/a.zevo-plugin.json", R"({"exports": ["run", "stop"], "host_capabilities": ["log"]})");
    // This one has no host_capabilities member, and the row that allows memory reports a alone: a
    // manifest without the member is passed over in that check, and c declares memory.
    s.write("plugins/b.zevo-plugin.json", R"({"allowed_exports": ["run"]})");
    s.write("build/c.zevo-plugin.json", R"({"exports": ["run"], "host_capabilities": ["log", "memory"]})");
    const std::string root = s.root().generic_string();
    // Left open after a comma; each row adds its members and the closing brace.
    const std::string head = R"({"version": 1, "sandbox": "manifest-locked", )";
    // The entry for b starts with ./ and must still match the file found, so both sides are
    // compared in normalized form.
    const std::string listed = R"("manifests": ["plugins/a.zevo-plugin.json", "./plugins/b.zevo-plugin.json", "build/c.zevo-plugin.json"])";
    // In "bad entries" the spellings plugins/x/../a.zevo-plugin.json and
    // plugins\a.zevo-plugin.json both normalize to the same path, so the second is a duplicate.
    // Listing a that way also keeps it out of the unlisted manifests at the end. Without a
    // manifests array, as in "missing fields", the unlisted ones are not reported at all. An empty
    // host_capabilities list is allowed, an empty exports list is not.
    const PolicyCase cases[] = {
        {"complete", head + listed + R"(, "allowed_exports": ["run"], "host_capabilities": []})", {}},
        {"missing fields", R"({"version": 2, "sandbox": "open"})",
         {"must contain numeric field 'version': 1", "must set \"sandbox\": \"manifest-locked\"",
          "must contain non-empty string array 'manifests'"}},
        {"exports member empty", head + listed + R"(, "exports": []})",
         {"allowed_exports must be a non-empty string array when present"}},
        {"export names", head + listed + R"(, "allowed_exports": ["run", "", "stop", "run"]})",
         {"allowed_exports must not contain empty names", "duplicate allowed export: run",
          "allowed export not declared by plugin manifest plugins/b.zevo-plugin.json: stop",
          "allowed export not declared by plugin manifest build/c.zevo-plugin.json: stop"}},
        {"capabilities", head + listed + R"(, "host_capabilities": ["memory", "log", "disk", "log"]})",
         {"unsupported host capability: disk", "duplicate host capability: log",
          "host capability not declared by plugin manifest plugins/a.zevo-plugin.json: memory"}},
        {"quotas", head + listed + R"(, "max_memory_bytes": -1, "max_call_ms": 2.5})",
         {"max_memory_bytes must be a non-negative integer", "max_call_ms must be a non-negative integer"}},
        {"bad entries",
         head + R"("manifests": ["", "/abs/x.zevo-plugin.json", "C:\\x.zevo-plugin.json", "../y.zevo-plugin.json", "plugins/a.json", "plugins/x/../a.zevo-plugin.json", "plugins\\a.zevo-plugin.json"]})",
         {"manifests must not contain empty paths", "manifest path must be relative: /abs/x.zevo-plugin.json",
          "listed plugin manifest not found: /abs/x.zevo-plugin.json",
          "manifest path must be relative: C:\\x.zevo-plugin.json",
          "listed plugin manifest not found: " + root + "/C:/x.zevo-plugin.json",
          "manifest path must not escape with '..': ../y.zevo-plugin.json",
          "listed plugin manifest not found: " + root + "/../y.zevo-plugin.json",
          "manifest path must end with .zevo-plugin.json: plugins/a.json",
          "listed plugin manifest not found: " + root + "/plugins/a.json",
          "duplicate manifest path: plugins/a.zevo-plugin.json",
          "plugin manifest not listed in package policy: build/c.zevo-plugin.json",
          "plugin manifest not listed in package policy: plugins/b.zevo-plugin.json"}},
    };
    const std::vector<fs::path> found = ZevoPkg::package_plugin_manifests(s.root());
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = s.write("zevo.plugins.json", c.policy);
        // Filled by the audit, so each row starts with a new one and sees nothing recorded for the
        // row before.
        ZevoPkg::PluginPolicyAudit policy;
        ZevoPkg::AuditFindings list;
        const int count = ZevoPkg::audit_plugin_policy_manifest(s.root(), found, policy, false, &list);
        EXPECT_EQ(count, static_cast<int>(list.size()));
        // Says that the policy file exists, not that it is valid: it holds for the rows with
        // broken rules too.
        EXPECT_TRUE(policy.present);
        EXPECT_EQ(rules(list, "[audit] package plugin policy ", file), c.rules);
    }
}

TEST(PkgPluginPolicyAudit, WhatThePolicyRecords) {
    Scratch s;
    s.write("plugins/a.zevo-plugin.json", R"({"exports": ["run"]})");
    s.write("zevo.plugins.json",
            R"({"version": 1, "sandbox": "manifest-locked", "manifests": ["./plugins/a.zevo-plugin.json"], "exports": ["run"], "host_capabilities": ["cancel"], "max_memory_bytes": 1024, "max_call_ms": 0})");
    ZevoPkg::PluginPolicyAudit policy;
    EXPECT_EQ(ZevoPkg::audit_plugin_policy_manifest(s.root(), ZevoPkg::package_plugin_manifests(s.root()), policy,
                                                    false, nullptr),
              0);
    // Recorded without the leading ./ of the policy text, the form in which the other paths are
    // compared.
    EXPECT_EQ(policy.manifests, (std::set<std::string>{"plugins/a.zevo-plugin.json"}));
    // The policy wrote this list under exports, which is accepted in place of allowed_exports.
    EXPECT_EQ(policy.allowed_exports, (std::set<std::string>{"run"}));
    EXPECT_EQ(policy.host_capabilities, (std::set<std::string>{"cancel"}));
    // The flags keep a limit that was given apart from one left out: max_call_ms is 0 in the text
    // and still counts as set.
    EXPECT_TRUE(policy.has_host_capabilities && policy.has_max_memory_bytes && policy.has_max_call_ms);
    EXPECT_EQ(policy.max_memory_bytes, 1024);

    // A single file is audited without a policy; a folder without plugins needs none.
    ZevoPkg::PluginPolicyAudit none;
    EXPECT_EQ(ZevoPkg::audit_plugin_policy_manifest(s.root() / "plugins/a.zevo-plugin.json",
                                                    {s.root() / "plugins/a.zevo-plugin.json"}, none, false, nullptr),
              0);
    // The folder does hold a manifest, but the list passed in is empty, and that list decides
    // whether a policy is demanded.
    EXPECT_EQ(ZevoPkg::audit_plugin_policy_manifest(s.root() / "plugins", {}, none, false, nullptr), 0);
    EXPECT_FALSE(none.present);
}

}  // namespace
