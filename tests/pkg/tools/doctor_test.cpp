// zevopkg doctor: the fixed rows, the launcher, package and registry
// blocks, the report and the command line, run from a private copy of the
// program with PATH limited to folders of stand-in programs.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/path_lookup.h"
#include "pkg_test_support.h"
#include "support/command_harness.h"
#include "support/fake_registry.h"
#include "tool_fixtures.h"
#include "tools/doctor_probes.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::CommandResult;
using pkg_test::Scratch;

// The advice names what a user of this system does, never a Windows installer.
constexpr const char* kNoEngine =
    "[error] Zevo engine not found; build ZevoFinal with the README's set-up (tools/setup, cmake --preset release, "
    "cmake --build --preset release) and run zevopkg from the folder it is built into (build/release/bin)\n";
// Probes that only mean something on Windows are information, never warnings.
constexpr const char* kNoLauncher = "[info] zevo command not used on Linux: scripts run as `ZevoFinal app.zevo`\n";
// The tool rows when PATH leads to no program and no checkout file is present: four warnings, one
// ok and three pieces of information, which do not enter the totals.
constexpr const char* kToolWarnings =
    "[info] Windows build script (build.bat) not used on Linux\n"
    "[warn] C++ compiler not found; install c++/g++/clang++ for native builds and embedding\n"
    "[info] PowerShell runner not used on Linux\n"
    "[info] stdlib directory not used on Linux: the runtime modules are built into ZevoFinal\n"
    "[warn] curl not found; HTTP registry install/publish/search will fail\n"
    "[warn] node not found; use registry static mode or install Node for tokenized registry API\n"
    "[OK] built-in SHA-256 available for package hashes/signatures\n"
    "[warn] openssl not found; ZEVO_SIGNING_PRIVATE_KEY and ZEVO_SIGNING_PUBLIC_KEY signatures will fail\n";
// Adds three warnings to the totals. The folder name "registry" is what the doctor falls back on
// when the environment names no registry.
constexpr const char* kLocalRegistryMissing =
    "[warn] local registry root not found: registry\n"
    "[warn] registry index not found; run zevopkg index after publishing packages\n"
    "[warn] registry stats not found; tokenized registry API writes download/publish stats\n";
constexpr const char* kCheckoutWarnings =
    "[info] tools/zevo_test.ps1 not used on Linux\n"
    "[info] tools/zevo_registry_server.ps1 not used on Linux\n"
    "[info] VS Code extension project (zevo-vscode) not used on Linux\n";

// The doctor run from `cwd` (below the scratch folder) with PATH set to
// the given folders and `env` added.
CommandResult doctor(const Scratch& s, const std::string& cwd, const std::vector<std::string>& args,
                     const std::string& path, const std::vector<std::string>& env = {}) {
    // The argument vector starts with the path of the private copy below app, apart from the
    // folder the doctor is run in.
    std::vector<std::string> argv = {pkg_test::private_zevopkg(s.root() / "app").string(), "doctor"};
    argv.insert(argv.end(), args.begin(), args.end());
    // PATH comes first and the additions after it. An empty path gives the doctor a PATH without
    // any folder, so the tool rows turn into warnings.
    std::vector<std::string> all_env = {"PATH=" + path};
    all_env.insert(all_env.end(), env.begin(), env.end());
    // Made here because some tests write nothing into the working folder before the run.
    fs::create_directories(s.root() / cwd);
    return pkg_test::run_program(s.root() / cwd, argv, all_env);
}

// The lines of `out` holding `part`, in order.
std::string lines_with(const std::string& out, const std::string& part) {
    std::string picked;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        // The length reaches one past the newline, so picked lines keep it and can be compared
        // with whole rows. Text after the last newline is taken as a line too.
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        if (line.find(part) != std::string::npos) picked += line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return picked;
}

// The lines from the first one holding `first` up to the next one holding
// `stop`, that one left out.
std::string between(const std::string& out, const std::string& first, const std::string& stop) {
    const std::size_t hit = out.find(first);
    if (hit == std::string::npos) return "";
    // Steps back to the start of the line. If no newline comes before the hit, rfind gives npos
    // and adding 1 wraps it to 0, the start of the output.
    const std::size_t from = out.rfind('\n', hit) + 1;
    // The search starts at the hit, so an earlier line holding the stop text does not matter.
    // Without any later one the rest of the output is returned.
    const std::size_t end = out.find(stop, hit);
    const std::size_t to = end == std::string::npos ? out.size() : out.rfind('\n', end) + 1;
    return out.substr(from, to - from);
}

TEST(PkgDoctor, EmptyFolderWithoutEngineFailsAndReports) {
    Scratch s;
    const std::string work = (s.root() / "work").string();
    // The bin folder named in PATH is not created, so no tool can be found, not even one installed
    // on the machine.
    const CommandResult r = doctor(s, "work", {"--json", "out/doctor.json"}, (s.root() / "bin").string());
    EXPECT_EQ(r.status, 1) << r.err;
    // Findings are part of the normal output, errors included; the failure shows only in the
    // status and the rows.
    EXPECT_EQ(r.err, "");
    // The totals can be traced through the parts: cwd, platform and SHA-256 are the 3 ok; four
    // tools, the manifest and three registry rows are the 8 warnings; the engine is the 1 error.
    EXPECT_EQ(r.out, "Zevo doctor\n[OK] cwd: " + work + "\n[OK] platform: linux\n" + kNoEngine + kNoLauncher +
                         kToolWarnings + "[warn] package manifest not found at " + work +
                         "/zevo.pkg.json; run zevopkg init for a package\n" + kLocalRegistryMissing +
                         kCheckoutWarnings + "doctor: 3 ok, 8 warnings, 1 errors\n" +
                         "[OK] doctor report written: out/doctor.json\n");
    // The report path counts from the doctor's working folder, and its out folder is made by the
    // command.
    const std::string report = s.read("work/out/doctor.json");
    // Compares everything before the items, where the totals must repeat those of the printed last
    // line.
    EXPECT_EQ(report.substr(0, report.find("  \"items\"")),
              "{\n  \"schema\": \"zevo.doctor.v1\",\n  \"cwd\": \"" + work + "\",\n  \"root\": \"" + work +
                  "\",\n  \"passed\": false,\n  \"ok_count\": 3,\n  \"warning_count\": 8,\n  \"error_count\": 1,\n");
    EXPECT_NE(report.find("  \"items\": [\n    {\"status\":\"ok\",\"message\":\"cwd: " + work +
                          "\"},\n    {\"status\":\"ok\",\"message\":\"platform: linux\"},\n    "
                          "{\"status\":\"error\",\"message\":\"Zevo engine not found;"),
              std::string::npos)
        << report;
    // Information rows are listed among the items although no count includes them. This one must
    // also be the last, directly before the closing brackets.
    EXPECT_NE(report.find("{\"status\":\"info\",\"message\":\"VS Code extension project (zevo-vscode) not used on Linux\"}\n  ]\n}\n"),
              std::string::npos)
        << report;
}

// With an engine and only warnings the command passes; every tool found on
// PATH and every checkout file present turns its row to ok.
TEST(PkgDoctor, WarningsNeverFailAndFoundToolsAreOk) {
    Scratch s;
    // An empty file of this name in the working folder is enough for the engine row, so the doctor
    // looks for the file and does not start it.
    s.write("work/ZevoFinal", "");
    const CommandResult bare = doctor(s, "work", {}, (s.root() / "bin").string());
    EXPECT_EQ(bare.status, 0) << bare.out;
    EXPECT_EQ(lines_with(bare.out, "engine"), "[OK] engine: ZevoFinal\n");
    // Against the empty folder the engine row moved from error to ok, which makes 4 ok and leaves
    // the 8 warnings.
    EXPECT_EQ(lines_with(bare.out, "doctor:"), "doctor: 4 ok, 8 warnings, 0 errors\n");

    for (const char* tool : {"g++", "clang++", "powershell", "curl", "node", "openssl"})
        pkg_test::write_program(s.root() / "bin" / tool, "#!/bin/sh\n");
    // A folder named like a tool, and a file without the execute bit, are no programs.
    fs::create_directories(s.root() / "bin/pwsh");
    // Together with the folder named pwsh this decides the rows below: both are passed over, so
    // g++ and powershell are reported instead.
    s.write("bin/c++", "");
    for (const char* file : {"build.bat", ".github/workflows/cross-platform-smoke.yml", "stdlib/core.zevo",
                             "tools/zevo_test.ps1", "tools/zevo_registry_server.ps1", "zevo-vscode/package.json"})
        s.write(std::string("work/") + file, "");
    const CommandResult full = doctor(s, "work", {}, (s.root() / "bin").string());
    EXPECT_EQ(full.status, 0) << full.out;
    // Starts at the launcher row, which stays as information because no zevo program is on PATH.
    const std::string tools = full.out.substr(full.out.find("[info] zevo command"));
    // Cuts out the rows after the launcher row and before the package manifest warning. Two of
    // them have no counterpart in an empty folder: the native build command appears with a
    // compiler and the CI workflow with its file.
    EXPECT_EQ(tools.substr(tools.find('\n') + 1, tools.find("[warn] package") - tools.find('\n') - 1),
              "[OK] Windows build script: build.bat\n"
              "[OK] C++ compiler: g++\n"
              "[OK] native build command: cmake --build\n"
              "[OK] PowerShell runner: powershell\n"
              "[OK] cross-platform CI workflow: .github/workflows/cross-platform-smoke.yml\n"
              "[OK] stdlib directory: stdlib\n"
              "[OK] curl available for HTTP registry and HTTP helpers\n"
              "[OK] node available for tools/zevo_registry_server.ps1 tokenized API\n"
              "[OK] built-in SHA-256 available for package hashes/signatures\n"
              "[OK] openssl available for public-key package signatures\n");
    // The 16 ok are cwd, platform, engine, the ten tool rows above and these three. The 4 warnings
    // left are the missing manifest and the three rows of the local registry.
    EXPECT_EQ(full.out.substr(full.out.rfind("[OK] test runner")),
              "[OK] test runner: tools/zevo_test.ps1\n"
              "[OK] registry server helper: tools/zevo_registry_server.ps1\n"
              "[OK] VS Code extension project: zevo-vscode\n"
              "doctor: 16 ok, 4 warnings, 0 errors\n");
}

TEST(PkgDoctor, LauncherSourcesInPathOrder) {
    Scratch s;
    s.write("work/ZevoFinal", "");
    // Three folders that each hold a file named zevo: other has a program with no engine beside
    // it, real has one next to a ZevoEngine, and plain has one without the execute bit.
    const fs::path other = s.root() / "other", real = s.root() / "real", plain = s.root() / "plain";
    pkg_test::write_program(other / "zevo", "#!/bin/sh\n");
    pkg_test::write_program(real / "zevo", "#!/bin/sh\n");
    s.write("real/ZevoEngine", "");
    s.write("plain/zevo", "not executable");
    const std::string o = other.string(), r = real.string();
    // The first program on PATH decides the row. With an engine beside it the row is ok; without
    // one it is a warning, which names a real launcher if a later folder has it. The file in plain
    // is no program, so it neither counts as found nor shadows anything.
    struct Case {
        std::string path, line;
    } cases[] = {
        {r, "[OK] zevo command: " + r + "/zevo\n"},
        {plain.string(), kNoLauncher},
        // Listed once, so a folder named twice is no second source.
        {o + ":" + o + "/", "[warn] zevo command points to a non-Zevo launcher: " + o +
                                "/zevo; reinstall Zevo or update PATH so `zevo` resolves to the Zevo bin directory\n"},
        {o + ":" + plain.string() + ":" + r,
         "[warn] zevo command shadowed: first PATH match is " + o + "/zevo; installed Zevo command also found at " + r +
             "/zevo; move the Zevo bin directory earlier in PATH or rename the conflicting launcher\n"},
    };
    for (const Case& c : cases) {
        const CommandResult got = doctor(s, "work", {}, c.path);
        // A wrong or shadowed launcher is only a warning, so the status stays 0 in all four cases.
        EXPECT_EQ(got.status, 0) << c.path;
        EXPECT_EQ(lines_with(got.out, "zevo command"), c.line) << c.path;
    }
}

TEST(PkgDoctor, WhatLooksLikeTheLauncher) {
    Scratch s;
    s.write("bin/ZevoFinal", "");
    s.write("other/zevo", "");
    using ZevoPkg::doctor_source_looks_like_zevo_command;
    // Either the file's own name or an engine in the same folder is enough. Neither bin/zevo nor
    // other/ZevoEngine exists: the first passes through its neighbour ZevoFinal, the second
    // through its name, and case and .exe make no difference.
    EXPECT_TRUE(doctor_source_looks_like_zevo_command((s.root() / "bin/zevo").string()));
    EXPECT_TRUE(doctor_source_looks_like_zevo_command((s.root() / "other/ZevoEngine").string()));
    EXPECT_TRUE(doctor_source_looks_like_zevo_command("/nowhere/zevofinal.exe"));
    // Here the file exists, but its folder holds no engine and its name alone proves nothing.
    EXPECT_FALSE(doctor_source_looks_like_zevo_command((s.root() / "other/zevo").string()));
    // A bare name has no folder in which an engine could be looked for, and an empty one has
    // nothing to judge.
    EXPECT_FALSE(doctor_source_looks_like_zevo_command("zevo"));
    EXPECT_FALSE(doctor_source_looks_like_zevo_command(""));
}

TEST(PkgDoctor, ProbesRefuseShellSyntax) {
    Scratch s;
    // The programs really exist under these names, which Linux allows, so a refusal below comes
    // from the name and not from a missing file.
    for (const char* name : {"a&b", "a|b", "a<b", "a>b", "a\"b", "a\rb", "a\nb", "ok"})
        pkg_test::write_program(s.root() / name, "#!/bin/sh\n");
    // The probes run inside this process, so the old PATH has to be put back for the tests that
    // follow. Only EXPECT checks stand in between, since a failed ASSERT would return before the
    // PATH is restored.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", s.root().string().c_str(), 1);
    for (const char* name : {"a&b", "a|b", "a<b", "a>b", "a\"b", "a\rb", "a\nb", ""})
        EXPECT_FALSE(ZevoPkg::command_available(name)) << name;
    EXPECT_TRUE(ZevoPkg::command_available("ok"));
    // Candidates are tried in the order given and the first one found is returned, here after
    // passing over a missing one.
    EXPECT_EQ(ZevoPkg::doctor_first_available_command({"missing", "ok"}), "ok");
    ::setenv("PATH", old_path.c_str(), 1);
}

TEST(PkgDoctor, PackageBlock) {
    Scratch s;
    s.write("work/ZevoFinal", "");
    // One package per row: its manifest, the files beside it, the rows expected between manifest
    // and registry, and the status. A missing name or main file is an error and gives 1, while a
    // missing version reads as 0.0.0 and a missing main field, dependency or lock file only warns.
    // The dash in my-app is shown as an underscore. In the fourth row dep-a has no folder, dep_b
    // is too old and dep_c 2.1.5 meets ~2.1, hence 1 missing and 1 mismatched.
    struct Case {
        const char* label;
        std::string manifest;
        std::vector<std::pair<std::string, std::string>> files;
        std::string block;
        int status;
    } cases[] = {
        {"complete, no dependencies",
         R"({"name": "my-app", "version": "1.2.0", "main": "src/main.zevo"})",
         {{"src/main.zevo", ""}},
         "[OK] package manifest: my_app@1.2.0\n[OK] package main: p/src/main.zevo\n[OK] dependencies: none\n",
         0},
        {"no name, no version, main missing",
         R"({"main": "app.zevo"})",
         {},
         "[error] package manifest is missing name\n[error] package main file missing: p/app.zevo\n"
         "[OK] dependencies: none\n",
         1},
        {"no main, lock file without dependencies",
         R"({"name": "a", "version": "0.1.0"})",
         {{"zevo.lock.json", "{}"}},
         "[OK] package manifest: a@0.1.0\n[warn] package manifest has no main field\n[OK] dependencies: none\n"
         "[OK] lockfile: p/zevo.lock.json\n",
         0},
        // dep_b's folder has no manifest, so it is 0.0.0 and misses ^1.0.
        {"dependencies missing and mismatched, no lock file",
         R"({"name": "a", "dependencies": {"dep-a": "^1.0", "dep_b": "^1.0", "dep_c": "~2.1"}})",
         {{"packages/dep_b/readme.txt", ""}, {"packages/dep_c/zevo.pkg.json", R"({"version": "2.1.5"})"}},
         "[OK] package manifest: a@0.0.0\n[warn] package manifest has no main field\n"
         "[warn] dependency issues: 1 missing, 1 version mismatched; run zevopkg restore\n"
         "[warn] lockfile missing for package with dependencies; run zevopkg lock\n",
         0},
        {"dependencies installed and locked",
         R"({"name": "a", "dependencies": {"dep_c": "~2.1"}})",
         {{"packages/dep_c/zevo.pkg.json", R"({"version": "2.1.5"})"}, {"zevo.lock.json", "{}"}},
         "[OK] package manifest: a@0.0.0\n[warn] package manifest has no main field\n"
         "[OK] dependencies installed and satisfy constraints: 1\n[OK] lockfile: p/zevo.lock.json\n",
         0},
    };
    for (const Case& c : cases) {
        // The folder is reused, so it has to be emptied each time: the lock file of the third row
        // would otherwise turn the lock warning of the fourth into an ok.
        fs::remove_all(s.root() / "work/p");
        s.write("work/p/zevo.pkg.json", c.manifest);
        for (const auto& [rel, bytes] : c.files) s.write("work/p/" + rel, bytes);
        const CommandResult got = doctor(s, "work", {"p"}, "");
        EXPECT_EQ(got.status, c.status) << c.label;
        // Ends at the registry row, which comes right after the package block, so an extra or
        // missing package row shows up as a difference.
        EXPECT_EQ(between(got.out, "package manifest", "local registry root"), c.block) << c.label;
    }
}

// A manifest file as the path checks its folder; the report keeps that
// folder as written while cwd is absolute.
TEST(PkgDoctor, ManifestPathAndRelativeRoot) {
    Scratch s;
    s.write("work/ZevoFinal", "");
    s.write("work/pkg/zevo.pkg.json", R"({"name": "a", "version": "1.0.0"})");
    // The path names the manifest inside pkg, but r.json is still written to the working folder.
    const CommandResult r = doctor(s, "work", {"pkg/zevo.pkg.json", "--json=r.json"}, "");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(between(r.out, "package manifest", "local registry root"), "[OK] package manifest: a@1.0.0\n[warn] package manifest has no main field\n"
                                    "[OK] dependencies: none\n");
    const std::string report = s.read("work/r.json");
    EXPECT_NE(report.find("  \"cwd\": \"" + (s.root() / "work").string() + "\",\n  \"root\": \"pkg\",\n"
                          "  \"passed\": true,\n"),
              std::string::npos)
        << report;

    // A word that looks like an option but is none is the package path.
    const CommandResult odd = doctor(s, "work", {"--strict"}, "");
    // Filtering for "manifest" leaves a single row, because without a manifest there are no main,
    // dependency or lock file rows.
    EXPECT_EQ(lines_with(odd.out, "manifest"),
              "[warn] package manifest not found at --strict/zevo.pkg.json; run zevopkg init for a package\n");
}

TEST(PkgDoctor, LocalRegistryFolder) {
    Scratch s;
    s.write("work/ZevoFinal", "");
    // Two packages in the index, each on its own line, give the count of 2 in the index row below.
    s.write("work/reg/index.json",
            "{\"packages\": [\n{\"name\":\"a\",\"version\":\"1.0.0\"},\n{\"name\":\"b\",\"version\":\"2.0.0\"}\n]}\n");
    s.write("work/reg/stats.json", "{}");
    // The registry folder is relative to the doctor's working folder and is printed as it was
    // given.
    const CommandResult r = doctor(s, "work", {}, "", {"ZEVO_REGISTRY=reg"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(between(r.out, "local registry root", "tools/zevo_test.ps1"),
              "[OK] local registry root: reg\n[OK] registry index packages: 2\n[OK] registry stats: reg/stats.json\n");
}

class PkgDoctorHttp : public ::testing::Test {
protected:
    void SetUp() override {
        // Lets the requests reach the local test server directly, whatever proxy the machine's
        // environment sets.
        pkg_test::use_loopback_without_proxy();
        // With the engine row ok, a status of 1 in these tests can only come from the registry
        // rows.
        s_.write("work/ZevoFinal", "");
        fs::create_directories(s_.root() / "bin");
        // Curl is looked up on the test's own PATH and linked into a folder of its own, so the
        // doctor can be given curl and no other tool of the machine.
        fs::create_symlink(ZevoStd::find_command_on_path("curl"), s_.root() / "bin/curl");
    }
    // The registry rows of a run with PATH holding curl or not.
    CommandResult run(const std::string& url, bool with_curl, const std::string& token = "") {
        std::vector<std::string> env = {"ZEVO_REGISTRY_URL=" + url};
        // An empty token leaves the variable out altogether, which is the case the "not set"
        // warning is about.
        if (!token.empty()) env.push_back("ZEVO_REGISTRY_TOKEN=" + token);
        return doctor(s_, "work", {"--json", "r.json"}, with_curl ? (s_.root() / "bin").string() : "", env);
    }
    Scratch s_;
};

TEST_F(PkgDoctorHttp, ReachableRegistry) {
    pkg_test::FakeRegistry registry;
    registry.serve("/index.json", "{\"packages\": [{\"name\":\"a\",\"version\":\"1.0.0\"}]}");
    registry.serve("/api/stats", "{\"downloads\": 3}");
    // The slash at the end is dropped before the address is printed or joined with a path;
    // otherwise the requests recorded below would start with two slashes.
    const CommandResult r = run(registry.url() + "/", true, "s3cret-token");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(between(r.out, "ZEVO_REGISTRY_URL: ", "tools/zevo_test.ps1"),
              "[OK] ZEVO_REGISTRY_URL: " + registry.url() + "\n[OK] HTTP registry index packages: 1\n"
              "[OK] HTTP registry stats reachable\n[OK] ZEVO_REGISTRY_TOKEN is set\n");
    // Exactly one request for each endpoint, the index before the stats.
    EXPECT_EQ(registry.requests(), (std::vector<std::string>{"/index.json", "/api/stats"}));
    // The token goes to the server, never into the output or the report.
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos);
    EXPECT_EQ(s_.read("work/r.json").find("s3cret"), std::string::npos);
}

TEST_F(PkgDoctorHttp, UnreachableRegistryIsAnError) {
    const std::string url = pkg_test::unreachable_registry_url();
    const CommandResult r = run(url, true);
    // The index decides: not reaching it is an error, while the stats endpoint and the missing
    // token only add warnings.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(between(r.out, "ZEVO_REGISTRY_URL: ", "tools/zevo_test.ps1"),
              "[OK] ZEVO_REGISTRY_URL: " + url + "\n"
              "[error] HTTP registry index unreachable: " + url + "/index.json\n"
              "[warn] HTTP registry stats endpoint not reachable: " + url + "/api/stats\n"
              "[warn] ZEVO_REGISTRY_TOKEN not set; HTTP publish will be read-only\n");
}

TEST_F(PkgDoctorHttp, WithoutCurlNoRequestIsMade) {
    // The server is running and would answer, so an empty request list at the end shows that the
    // missing curl alone stopped the doctor.
    pkg_test::FakeRegistry registry;
    registry.serve("/index.json", "{\"packages\": []}");
    const CommandResult r = run(registry.url(), false, "t");
    EXPECT_EQ(r.status, 1);
    // One error takes the place of the index and stats rows, but the token row is still printed,
    // since it needs no request.
    EXPECT_EQ(between(r.out, "ZEVO_REGISTRY_URL: ", "tools/zevo_test.ps1"),
              "[OK] ZEVO_REGISTRY_URL: " + registry.url() + "\n"
              "[error] ZEVO_REGISTRY_URL is set but curl is not available\n[OK] ZEVO_REGISTRY_TOKEN is set\n");
    const std::string report = s_.read("work/r.json");
    // The report holds the same rows in the same order, followed directly by the first checkout
    // row.
    EXPECT_NE(report.find("    {\"status\":\"ok\",\"message\":\"ZEVO_REGISTRY_URL: " + registry.url() + "\"},\n"
                          "    {\"status\":\"error\",\"message\":\"ZEVO_REGISTRY_URL is set but curl is not available\"},\n"
                          "    {\"status\":\"ok\",\"message\":\"ZEVO_REGISTRY_TOKEN is set\"},\n"
                          "    {\"status\":\"info\",\"message\":\"tools/zevo_test.ps1 not used on Linux\"},\n"),
              std::string::npos)
        << report;
    EXPECT_TRUE(registry.requests().empty());
}

TEST(PkgDoctor, CommandLine) {
    Scratch s;
    s.write("work/ZevoFinal", "");
    s.write("work/file", "");
    // Mistakes on the command line end the run before any row is printed, so the normal output is
    // empty. The help option wins even between two paths, which would be one too many without it.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--json"}, 1, "", "[error] doctor --json requires an output path\n"},
        {{"--json="}, 1, "", "[error] doctor --json requires an output path\n"},
        {{"a", "b"}, 1, "", "[error] doctor accepts at most one path\n"},
        {{"a", "-h", "b"}, 0, "Usage: zevopkg doctor [path] [--json report.json]\n", ""},
    };
    for (const Case& c : cases) {
        const CommandResult got = doctor(s, "work", c.args, "");
        EXPECT_EQ(got.status, c.status) << c.args[0];
        EXPECT_EQ(got.out, c.out) << c.args[0];
        EXPECT_EQ(got.err, c.err) << c.args[0];
    }
    // A report whose folder cannot be made fails the run that found no error.
    const CommandResult blocked = doctor(s, "work", {"--json", "file/r.json"}, "");
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.err, "[error] failed to write doctor JSON report: file/r.json\n");
    // The rows and totals are printed before the report is written, so they still show 0 errors;
    // only the status and the error output tell of the failed write.
    EXPECT_EQ(lines_with(blocked.out, "doctor:"), "doctor: 4 ok, 8 warnings, 0 errors\n");
}

}  // namespace
