// The built zevopkg from the outside: usage, dispatch of every command word,
// the options the entry reads itself, and the last-chance error report.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/command_table.h"
#include "pkg_test_support.h"

namespace {

using pkg_test::PkgRun;
using pkg_test::run_zevopkg;
using pkg_test::Scratch;

TEST(PkgCommandLine, UsageByteForByte) {
    Scratch s;
    const std::string usage = pkg_test::read_file(std::string(ZEVOPKG_TEST_DIR) + "/usage.txt");
    // An empty expected text would let a program that prints nothing pass, so the test stops here.
    ASSERT_FALSE(usage.empty());
    // The first entry runs the program with no arguments at all. The last one shows that words
    // after help are ignored and bring no separate help text.
    const std::vector<std::vector<std::string>> asks = {{}, {"help"}, {"--help"}, {"-h"}, {"help", "install", "x"}};
    for (const auto& args : asks) {
        const PkgRun r = run_zevopkg(s.root(), args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(r.err, "");
    }
}

TEST(PkgCommandLine, UnknownWords) {
    Scratch s;
    // Words must match exactly: case counts, and neither a shortened nor a lengthened word is
    // taken for a command. An empty word differs from no word, since it is reported as unknown
    // while no word prints the usage.
    for (const std::string word : {"Install", "", "instal", "HELP", "lock-"}) {
        const PkgRun r = run_zevopkg(s.root(), {word});
        EXPECT_EQ(r.status, 1) << word;
        EXPECT_EQ(r.out, "") << word;
        EXPECT_EQ(r.err, "[error] unknown command: " + word + "\n");
    }
}

// Each word reaches its own handler: none is unknown, and each says so in
// its own words.
TEST(PkgCommandLine, EveryWordIsRouted) {
    Scratch s;
    for (const std::string word : {"ci", "release"}) {
        // The argument is taken as the package folder, which is why the message names the manifest
        // as x/zevo.pkg.json.
        const PkgRun r = pkg_test::run_entry({word, "x"});
        EXPECT_EQ(r.err, "[error] zevo.pkg.json not found for " + word + ": x/zevo.pkg.json\n") << word;
        EXPECT_EQ(r.status, 1) << word;
    }
    {
        // The built dependency commands, in a folder without a manifest.
        pkg_test::InFolder in(s.root());
        // The arguments have to pass the option checks, so why gets a name here; otherwise the run
        // would end before the handler looks for the manifest.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"lock"}, {"resolve"}, {"tree"}, {"deps", "--json"}, {"why", "a-b"}, {"restore"}}) {
            const PkgRun r = pkg_test::run_entry(args);
            // resolve reports the missing manifest in words of its own, while the other commands
            // share one message.
            EXPECT_EQ(r.err, args[0] == "resolve" ? "[error] dependency resolution failed\n"
                                                  : "[error] zevo.pkg.json not found\n")
                << args[0];
            EXPECT_EQ(r.status, 1) << args[0];
        }
        EXPECT_EQ(pkg_test::run_entry({"verify", "x"}).err, "[error] verify requires a package directory\n");
        EXPECT_EQ(pkg_test::run_entry({"bind-c", "x"}).err, "[error] cannot read header: x\n");
    }
    // Asking for help succeeds even though the scratch folder has no manifest.
    EXPECT_EQ(pkg_test::run_entry({"version", "-h"}).status, 0);
    // The routes above are the program's own.
    const PkgRun r = run_zevopkg(s.root(), {"dashboard", "--json"});
    // The message names bench-dashboard although the word typed was dashboard.
    EXPECT_EQ(r.err, "[error] bench-dashboard --json requires a path\n");
    EXPECT_EQ(r.status, 1);
}

// Arguments are read from left to right, and the first problem or help request decides. "why a
// --help" prints the usage, but "why a b --help" fails because the second name is met before
// --help. An empty path or name counts as missing, and deps answers with the words of tree.
TEST(PkgCommandLine, OptionsTheEntryReadsItself) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"lock", "--json"}, 1, "", "lock --json requires an output path"},
        {{"lock", "--json="}, 1, "", "lock --json requires an output path"},
        {{"lock", "--json", ""}, 1, "", "lock --json requires an output path"},
        {{"lock", "-x"}, 1, "", "lock accepts only optional --json"},
        {{"lock", "--json", "a.json", "--help"}, 0, "Usage: zevopkg lock [--json report.json]\n", ""},
        {{"resolve", "--json", "--verbose"}, 1, "", "resolve accepts only --json"},
        {{"resolve", "--json", "-h"}, 0, "Usage: zevopkg resolve [--json]\n", ""},
        {{"tree", "--json", "x"}, 1, "", "tree accepts only --json"},
        {{"deps", "-x"}, 1, "", "tree accepts only --json"},
        {{"deps", "--help"}, 0, "Usage: zevopkg tree [--json]\n", ""},
        {{"why"}, 1, "", "why requires a package name"},
        {{"why", "--json"}, 1, "", "why requires a package name"},
        {{"why", ""}, 1, "", "why requires a package name"},
        {{"why", "a", "b"}, 1, "", "why accepts one package name and optional --json"},
        {{"why", "a", "--help"}, 0, "Usage: zevopkg why <name> [--json]\n", ""},
        {{"why", "a", "b", "--help"}, 1, "", "why accepts one package name and optional --json"},
        {{"list", "-v"}, 1, "", "list accepts only --json"},
        {{"list", "--json", "-h"}, 0, "Usage: zevopkg list [--json]\n", ""},
    };
    Scratch s;
    // A manifest that reading would trip over shows that nothing was read.
    s.write("zevo.pkg.json", "{");
    pkg_test::InFolder in(s.root());
    for (const Case& c : cases) {
        const PkgRun r = pkg_test::run_entry(c.args);
        // Some cases consist of the command word alone, so the second word is read only if there
        // is one.
        const std::string what = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out, c.out) << what;
        // The table stores the bare message; the prefix and line feed are added here. An empty
        // entry means that nothing may appear on the error stream.
        EXPECT_EQ(r.err, c.err.empty() ? "" : "[error] " + c.err + "\n") << what;
    }
    // The commands have not rewritten the manifest either.
    EXPECT_EQ(s.read("zevo.pkg.json"), "{");
}

TEST(PkgCommandLine, EscapingErrorsEndTheRunWithTheirMessage) {
    Scratch s;
    // The parent of the manifest is a plain file, so creating it fails.
    s.write("blocker", "x");
    // The manifest is valid, so the run gets past reading it and fails only when the report is
    // written.
    s.write("zevo.pkg.json", "{\"name\": \"app\", \"version\": \"1.0.0\"}");
    const PkgRun r = run_zevopkg(s.root(), {"version", "--json", "blocker/r.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Only the start is compared, because the rest of a filesystem error's text depends on the
    // standard library and the system. Calling rfind with position 0 can match at the start alone,
    // so it acts as a prefix test.
    EXPECT_EQ(r.err.rfind("[error] filesystem error: ", 0), 0u) << r.err;
}

}  // namespace

namespace {

TEST(PkgCommandLine, LockReportPathLastOneWins) {
    struct Case {
        std::vector<std::string> args;
        std::string report;
    } cases[] = {
        {{}, ""},
        {{"--json", "a.json"}, "a.json"},
        {{"--json=b.json"}, "b.json"},
        {{"--json", "a.json", "--json=b.json"}, "b.json"},
        {{"--json=b.json", "--json", "--help"}, "--help"},
    };
    // The word after --json is taken as the path whatever it looks like. In the last case --help
    // therefore becomes the report path, replaces b.json and prints no usage.
    for (const Case& c : cases) {
        // The options begin at index 2, behind the program name and the command word.
        ZevoPkg::Args args = {"zevopkg", "lock"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The old value must not survive: without any option the report has to come back empty,
        // not as "stale".
        std::string report = "stale";
        // Accepted options give -1, which differs from the exit statuses 0 and 1 used for help and
        // for errors.
        EXPECT_EQ(ZevoPkg::lock_options(args, report), -1);
        EXPECT_EQ(report, c.report);
    }
}

}  // namespace
