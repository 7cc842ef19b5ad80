// zevopkg agent and embed: the projects they write (golden trees below
// golden/), their options and failures, and the generated projects on the
// real engine and the host's build files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "docs/template_test_support.h"
#include "pkg_test_support.h"
#include "support/command_harness.h"
#include "tools/engine_fixtures.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::files_below;
using pkg_test::golden;
using pkg_test::golden_path;
using pkg_test::InFolder;
using pkg_test::PkgRun;
using pkg_test::read_file;
using pkg_test::run_entry;
using pkg_test::Scratch;

const std::string kAgentUsage = "Usage: zevopkg agent <name> [--json report.json]\n";
const std::string kEmbedUsage = "Usage: zevopkg embed <name> [--json report.json]\n";

std::size_t line_count(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// The written tree equals the golden one, file for file and byte for byte.
void expect_tree(const fs::path& got, const fs::path& want) {
    const std::vector<std::string> names = files_below(want);
    ASSERT_EQ(files_below(got), names);
    for (const std::string& name : names) EXPECT_EQ(read_file(got / name), read_file(want / name)) << name;
}

// Each command writes its golden tree and report; the report lists the
// files in its own order, not the order they are written in.
TEST(PkgAgentEmbed, ProjectsMatchTheGoldenTrees) {
    struct Case {
        std::vector<std::string> args;
        std::string out, golden, root, report;
        std::vector<std::pair<std::string, std::size_t>> lines;  // golden texts' fixed lengths
    };
    const std::vector<Case> cases = {
        {{"agent", "my-bot", "--json", "r.json"},
         "[OK] agent report written: r.json\n[OK] created AI agent project my_bot\n",
         "agent_my_bot",
         "my_bot",
         "r.json",
         {{"src/my_bot.zevo", 136}, {"tests/agent_test.zevo", 86}, {"README.md", 15}, {"zevo.tools.json", 13}}},
        {{"embed", "space-game", "--json=out/r.json"},
         "[OK] embed report written: out/r.json\n[OK] created native embed host project space_game\n",
         "embed_space_game",
         "space_game",
         "out/r.json",
         {{"host/main.cpp", 66}, {"build.ps1", 47}, {"run.ps1", 18}, {"README.md", 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        Scratch s;
        InFolder in(s.root());
        const PkgRun r = run_entry(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        const fs::path tree = golden_path(c.golden) / c.root;
        expect_tree(s.root() / c.root, tree);
        EXPECT_EQ(s.read(c.report), golden(c.golden + "/report.json"));
        for (const auto& [file, lines] : c.lines) EXPECT_EQ(line_count(read_file(tree / file)), lines) << file;
    }
}

// Only the manifest, the README, the build files and the main source's file
// name carry the project name; a name with a quote is escaped in JSON only.
TEST(PkgAgentEmbed, FixedTextsAreTheSameForEveryName) {
    Scratch s;
    InFolder in(s.root());
    ASSERT_EQ(run_entry({"agent", "de\"mo two"}).status, 0);
    const fs::path agent = golden_path("agent_my_bot/my_bot");
    EXPECT_EQ(s.read("de\"mo_two/src/de\"mo_two.zevo"), read_file(agent / "src/my_bot.zevo"));
    EXPECT_EQ(s.read("de\"mo_two/tests/agent_test.zevo"), read_file(agent / "tests/agent_test.zevo"));
    EXPECT_EQ(read_file(agent / "src/my_bot.zevo").find("my_bot"), std::string::npos);
    EXPECT_EQ(s.read("de\"mo_two/README.md").substr(0, 13), "# de\"mo_two\n\n");
    const std::string manifest = s.read("de\"mo_two/zevo.pkg.json");
    EXPECT_NE(manifest.find("  \"name\": \"de\\\"mo_two\",\n  \"version\": \"0.1.0\",\n  \"main\": \"src/de\\\"mo_two.zevo\",\n"),
              std::string::npos)
        << manifest;

    ASSERT_EQ(run_entry({"embed", "x"}).status, 0);
    const fs::path embed = golden_path("embed_space_game/space_game");
    EXPECT_EQ(s.read("x/host/main.cpp"), read_file(embed / "host/main.cpp"));
    EXPECT_EQ(s.read("x/scripts/tick.zevo"), read_file(embed / "scripts/tick.zevo"));
    EXPECT_NE(s.read("x/zevo.pkg.json").find("  \"main\": \"scripts/tick.zevo\",\n"), std::string::npos);
    EXPECT_NE(s.read("x/run.ps1").find("{ \"x_host.exe\" } else { \"x_host\" }"), std::string::npos);
    EXPECT_NE(s.read("x/CMakeLists.txt").find("project(x_host LANGUAGES CXX)\n"), std::string::npos);
}

// Options and names: what each command line prints, its status and every
// file it leaves in a fresh folder.
TEST(PkgAgentEmbed, OptionsAndNames) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
        std::size_t files;  // how many below the folder
    };
    const std::vector<Case> cases = {
        {{"agent"}, 1, "", "[error] agent requires a project name\n", 0},
        {{"agent", "", "--json", "r.json"}, 1, "", "[error] agent requires a project name\n", 0},
        {{"agent", "a", "b"}, 1, "", "[error] agent accepts one project name and optional --json\n", 0},
        {{"agent", "a", "--json"}, 1, "", "[error] agent --json requires an output path\n", 0},
        {{"agent", "my-bot", "-h"}, 0, kAgentUsage, "", 0},
        {{"agent", "my-bot", "--json", ""}, 0, "[OK] created AI agent project my_bot\n", "", 7},
        {{"embed"}, 1, "", "[error] embed requires a project name\n", 0},
        {{"embed", "--json=", "g"}, 1, "", "[error] embed --json requires an output path\n", 0},
        {{"embed", "a", "b", "--help"}, 1, "", "[error] embed accepts one project name and optional --json\n", 0},
        {{"embed", "space-game", "--help"}, 0, kEmbedUsage, "", 0},
        {{"embed", "", "g"}, 0, "[OK] created native embed host project g\n", "", 7},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += "[" + a + "]";
        SCOPED_TRACE(label);
        Scratch s;
        InFolder in(s.root());
        const PkgRun r = run_entry(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(files_below(s.root()).size(), c.files);
    }
}

TEST(PkgAgentEmbed, WhatIsAlreadyThereStays) {
    Scratch s;
    InFolder in(s.root());
    ASSERT_EQ(run_entry({"agent", "my-bot"}).status, 0);
    s.write("my_bot/src/my_bot.zevo", "mine\n");
    PkgRun r = run_entry({"agent", "my bot", "--json", "r.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "[error] my_bot already exists\n");
    EXPECT_EQ(s.read("my_bot/src/my_bot.zevo"), "mine\n");
    EXPECT_EQ(files_below(s.root()).size(), 7u);
    // A plain file in embed's way.
    s.write("space_game", "x");
    r = run_entry({"embed", "space-game"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] space_game already exists\n");
    EXPECT_EQ(s.read("space_game"), "x");
}

// A file that cannot be written is an error, never a project reported as
// created; what was written before stays.
TEST(PkgAgentEmbed, FailedWritesAreReported) {
    // The folder name fits the 255-byte limit; "<name>.zevo" does not.
    const std::string name(252, 'n');
    {
        Scratch s;
        InFolder in(s.root());
        const PkgRun r = run_entry({"agent", name, "--json", "r.json"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "[error] failed to write " + name + "/src/" + name + ".zevo\n");
        // Written before the main source, in this order.
        EXPECT_EQ(files_below(s.root() / name),
                  (std::vector<std::string>{"README.md", "knowledge/project.md", "knowledge/zevo.md", "zevo.pkg.json",
                                            "zevo.tools.json"}));
        EXPECT_FALSE(fs::exists(s.root() / "r.json"));
    }
    {
        // A report path that names a folder: the project stays.
        Scratch s;
        InFolder in(s.root());
        fs::create_directories(s.root() / "taken");
        PkgRun r = run_entry({"embed", "g", "--json", "taken"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "[error] failed to write embed JSON report: taken\n");
        EXPECT_EQ(files_below(s.root() / "g").size(), 7u);
        r = run_entry({"agent", "a", "--json=taken"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "[error] failed to write agent JSON report: taken\n");
        EXPECT_EQ(files_below(s.root() / "a").size(), 7u);
    }
}

// The agent project's test and main program on the real engine, through
// zevopkg as its README tells the user.
TEST(PkgAgentEmbed, AgentProjectRunsOnTheEngine) {
    Scratch s;
    ASSERT_EQ(pkg_test::run_pkg_command(s.root(), {"agent", "my-bot"}).status, 0);
    const pkg_test::CommandResult test =
        pkg_test::run_pkg_command(s.root(), {"test", "my_bot"}, pkg_test::real_engine_env());
    EXPECT_EQ(test.status, 0) << test.out << test.err;
    EXPECT_NE(test.out.find("Zevo tests: 1 passed, 0 failed\n"), std::string::npos) << test.out;
    EXPECT_NE(s.read("zevo-test-report.json").find("agent template test: PASS"), std::string::npos);

    const pkg_test::CommandResult run =
        pkg_test::run_pkg_command(s.root() / "my_bot", {"run"}, pkg_test::real_engine_env());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The tool-enabled structured request body.
    for (const char* part : {"\"model\":\"openai-compatible-model\"", "\"messages\"", "\"tools\"",
                                    "\"name\":\"http_request\"", "\"response_format\"", "\"zevo_agent_plan\""})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    EXPECT_TRUE(fs::is_regular_file(s.root() / "my_bot/knowledge/mock_response.json"));
}

// The script reads six globals only a host defines; a wrapper stands in
// for the host and prints what the host would read back.
TEST(PkgAgentEmbed, TickScriptComputesTheHostValues) {
    Scratch s;
    s.write("tick_host.zevo",
            "frame is 7\nplayer_x is 100\nvelocity is 30\ndt is 0.1\ninput_right is true\nscene_name is \"arena\"\n" +
                read_file(golden_path("embed_space_game/space_game/scripts/tick.zevo")) +
                "print next_x\nprint state_label\nprint score\n");
    const pkg_test::CommandResult r = pkg_test::run_program(s.root(), {ZEVO_ENGINE_BINARY, "tick_host.zevo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "104\narena:104\n1047\n");
}

// The host's build files, without the embedding interface they build
// against: CMake asks for its folder, and the host program compiles
// against a stub of its declarations. Ninja, because the set-up script
// installs it and not make.
TEST(PkgAgentEmbed, HostBuildFiles) {
    Scratch s;
    ASSERT_EQ(pkg_test::run_pkg_command(s.root(), {"embed", "space-game"}).status, 0);
    const pkg_test::CommandResult cmake =
        pkg_test::run_program(s.root(), {"/usr/bin/cmake", "-G", "Ninja", "-S", "space_game", "-B", "cmake-build"}, {}, true);
    EXPECT_NE(cmake.status, 0);
    // CMake wraps the message's words over lines.
    std::string words;
    for (const char c : cmake.out) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank) words += c;
        else if (!words.empty() && words.back() != ' ') words += ' ';
    }
    EXPECT_NE(words.find("CMake Error at CMakeLists.txt:12 (message): Set -DZEVO_ROOT=/path/to/Zevo-Language or the "
                         "ZEVO_ROOT environment variable "),
              std::string::npos)
        << cmake.out;

    const std::string stub = (fs::path(ZEVOPKG_TEST_DIR) / "docs" / "embed_stub").string();
    const pkg_test::CommandResult cxx = pkg_test::run_program(
        s.root(), {"/usr/bin/c++", "-std=c++17", "-fsyntax-only", "-Wall", "-Wextra", "-Werror", "-I", stub,
                   "space_game/host/main.cpp"},
        {}, true);
    EXPECT_EQ(cxx.status, 0) << cxx.out;
}

}  // namespace
