// The tree and why commands over a diamond, a cycle and a project without
// dependencies, as text and as JSON.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dependency_fixtures.h"
#include "pkg_test_support.h"
#include "support/command_harness.h"

namespace {

using namespace pkg_test;
namespace fs = std::filesystem;

// Compares the exact text and JSON that the tree, deps, resolve and why commands print for small
// registry graphs, then runs tree and why over a long installed chain. Expected JSON is built from
// the inside out: a node takes its children already rendered, each list ending in a newline, and
// ends without one itself so the caller can add a comma or close the list. The small graphs go
// through run_entry from within the app folder. The chain runs the built program as a separate
// process, because its stack limit has to be set before it starts.
std::string tree_node(const std::string& indent, const std::string& name, const std::string& spec,
                      const std::string& version, bool cycle, const std::string& children) {
    const std::string& i = indent;
    // The source is derived from name and version and resolved is fixed to true, so this fits only
    // packages found in the registry: c at 1.4.0 gives "registry/c/1.4.0 (registry)".
    return i + "{\n" + i + "  \"name\": \"" + name + "\",\n" + i + "  \"spec\": \"" + spec + "\",\n" + i +
           "  \"resolved\": true,\n" + i + "  \"version\": \"" + version + "\",\n" + i + "  \"source\": \"registry/" +
           name + "/" + version + " (registry)\",\n" + i + "  \"cycle\": " + (cycle ? "true" : "false") + ",\n" + i +
           "  \"dependencies\": [\n" + children + i + "  ]\n" + i + "}";
}

// The app needs a and b, and both need c. The single version 1.4.0 meets ^1.0 and <1.5 together,
// and each line still shows the spec of the parent above it rather than a merged one.
TEST(PkgTree, Diamond) {
    clear_zevo_environment();
    Scratch s;
    write_diamond(s, "");
    InFolder in(s.root() / "app");

    PkgRun r = run_entry({"tree"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Dependency tree\napp@0.1.0\n"
                     "  - a@1.0.0  spec=^1.0  source=registry/a/1.0.0 (registry)\n"
                     "    - c@1.4.0  spec=^1.0  source=registry/c/1.4.0 (registry)\n"
                     "  - b@1.0.0  spec=*  source=registry/b/1.0.0 (registry)\n"
                     "    - c@1.4.0  spec=<1.5  source=registry/c/1.4.0 (registry)\n");

    // deps with --json yields the same zevo.package.tree.v1 document that the cycle test expects
    // from tree --json.
    r = run_entry({"deps", "--json"});
    EXPECT_EQ(r.status, 0);
    // Each level is indented four spaces more, two for the node and two for its dependencies list,
    // so c sits at eight below a parent at four.
    const std::string c_under_a = tree_node("        ", "c", "^1.0", "1.4.0", false, "") + "\n";
    const std::string c_under_b = tree_node("        ", "c", "<1.5", "1.4.0", false, "") + "\n";
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.package.tree.v1\",\n  \"version\": 1,\n  \"passed\": true,\n"
                     "  \"root\": {\"name\":\"app\",\"version\":\"0.1.0\"},\n  \"dependencies\": [\n" +
                         tree_node("    ", "a", "^1.0", "1.0.0", false, c_under_a) + ",\n" +
                         tree_node("    ", "b", "*", "1.0.0", false, c_under_b) + "\n  ]\n}\n");

    // One path is printed per route, in the order the tree shows them. The first step is the
    // project, which nothing requires, so it has no spec or source.
    r = run_entry({"why", "c"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Dependency reason\nroot: app@0.1.0\npackage: c@1.4.0\n"
                     "Path 1\n  app@0.1.0\n  -> a@1.0.0  spec=^1.0  source=registry/a/1.0.0 (registry)\n"
                     "  -> c@1.4.0  spec=^1.0  source=registry/c/1.4.0 (registry)\n"
                     "Path 2\n  app@0.1.0\n  -> b@1.0.0  spec=*  source=registry/b/1.0.0 (registry)\n"
                     "  -> c@1.4.0  spec=<1.5  source=registry/c/1.4.0 (registry)\n");

    r = run_entry({"why", "b", "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.package.why.v1\",\n  \"version\": 1,\n  \"passed\": true,\n"
                     "  \"root\": {\"name\":\"app\",\"version\":\"0.1.0\"},\n"
                     "  \"package\": {\"name\":\"b\",\"found\": true,\"version\":\"1.0.0\"},\n  \"paths\": [\n    [\n"
                     "      {\"name\":\"app\",\"version\":\"0.1.0\"},\n"
                     "      {\"name\":\"b\",\"version\":\"1.0.0\",\"spec\":\"*\",\"source\":\"registry/b/1.0.0 (registry)\"}\n"
                     "    ]\n  ]\n}\n");

    // The project is never an entry of its own graph.
    r = run_entry({"why", "app"});
    // A package outside the graph is a negative answer and not an error message: the status is 1,
    // but the text goes to standard output and the error stream stays empty.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Dependency reason\nroot: app@0.1.0\napp is not in the resolved dependency graph\n");
    EXPECT_EQ(r.err, "");
    r = run_entry({"why", "app", "--json"});
    EXPECT_EQ(r.status, 1);
    // With found false the package object has no version key, and paths is an empty list rather
    // than being left out.
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.package.why.v1\",\n  \"version\": 1,\n  \"passed\": false,\n"
                     "  \"root\": {\"name\":\"app\",\"version\":\"0.1.0\"},\n"
                     "  \"package\": {\"name\":\"app\",\"found\": false},\n  \"paths\": [\n  ]\n}\n");
}

// The project pins a, a needs b, and b needs a again, so a walk without a check for packages
// already on the current path would never end.
TEST(PkgTree, Cycle) {
    clear_zevo_environment();
    Scratch s;
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0", {{"a", "1.0.0"}}));
    publish(s, "a", "1.0.0", {{"b", "^1"}});
    publish(s, "b", "1.0.0", {{"a", "^1"}});
    InFolder in(s.root() / "app");

    PkgRun r = run_entry({"resolve"});
    EXPECT_EQ(r.status, 0);
    // Resolving lists a once and collects both demands on it, the project's 1.0.0 and b's ^1.
    EXPECT_NE(r.out.find("a  1.0.0  registry/a/1.0.0 (registry)\n  required by app@0.1.0: 1.0.0\n"
                         "  required by b@1.0.0: ^1\n"),
              std::string::npos);

    r = run_entry({"tree"});
    EXPECT_EQ(r.status, 0);
    // The repeated a is printed as an ordinary line with b's spec, and the marker one level deeper
    // stands where its children would be.
    EXPECT_EQ(r.out, "Dependency tree\napp@0.1.0\n"
                     "  - a@1.0.0  spec=1.0.0  source=registry/a/1.0.0 (registry)\n"
                     "    - b@1.0.0  spec=^1  source=registry/b/1.0.0 (registry)\n"
                     "      - a@1.0.0  spec=^1  source=registry/a/1.0.0 (registry)\n"
                     "        - <cycle: a@1.0.0>\n");

    r = run_entry({"tree", "--json"});
    // JSON has no marker line: the repeated node itself carries cycle true and an empty list. It
    // is the third level, hence twelve spaces.
    const std::string again = tree_node("            ", "a", "^1", "1.0.0", true, "") + "\n";
    const std::string b = tree_node("        ", "b", "^1", "1.0.0", false, again) + "\n";
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.package.tree.v1\",\n  \"version\": 1,\n  \"passed\": true,\n"
                     "  \"root\": {\"name\":\"app\",\"version\":\"0.1.0\"},\n  \"dependencies\": [\n" +
                         tree_node("    ", "a", "1.0.0", "1.0.0", false, b) + "\n  ]\n}\n");

    // The search stops at the target, and does not go round the cycle.
    r = run_entry({"why", "a"});
    EXPECT_EQ(r.out, "Dependency reason\nroot: app@0.1.0\npackage: a@1.0.0\n"
                     "Path 1\n  app@0.1.0\n  -> a@1.0.0  spec=1.0.0  source=registry/a/1.0.0 (registry)\n");
}

// packages/p0 .. p<count-1>, each needing the next, and a project needing p0.
void write_installed_chain(const fs::path& app, int count) {
    fs::create_directories(app / "packages");
    // The lambda must return void, since gtest's ASSERT macros leave the function with a plain
    // return.
    const auto put = [](const fs::path& file, const std::string& text) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << file;
        // A short write counts as a failure, as there is no loop to write the rest.
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    };
    put(app / "zevo.pkg.json", "{\"name\": \"app\", \"version\": \"0.1.0\", \"dependencies\": {\"p0\": \"*\"}}");
    // This is a path prefix and not a folder: adding 12 gives packages/p12.
    std::string folder = (app / "packages/p").string(), text;
    for (int i = 0; i < count; ++i) {
        const std::string dir = folder + std::to_string(i);
        // mkdir fails on a folder that already exists, so the chain needs a fresh project.
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0) << dir;
        text = "{\"name\": \"p" + std::to_string(i) + "\", \"version\": \"1.0.0\", \"dependencies\": {";
        // The last package gets no entry, which ends the chain: with a count of 10,000 that is
        // p9999.
        if (i + 1 < count) text += "\"p" + std::to_string(i + 1) + "\": \"*\"";
        put(dir + "/zevo.pkg.json", text + "}}");
    }
}

// Runs the built zevopkg in `dir` with its stack cut to `kib` KiB.
PkgRun run_with_stack(const fs::path& dir, int kib, const std::vector<std::string>& words) {
    // After -c and its script, the shell takes the next argument as $0, so the binary's path lands
    // there and the words become "$@" with no further quoting. exec keeps the lowered limit for
    // the program, and && prevents a run with the usual stack if ulimit fails.
    std::vector<std::string> args = {"-c", "ulimit -s " + std::to_string(kib) + " && exec \"$0\" \"$@\"",
                                     ZEVOPKG_BINARY};
    args.insert(args.end(), words.begin(), words.end());
    const CommandResult r = run_program(dir, [&] {
        std::vector<std::string> argv = {"/bin/sh"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }());
    return PkgRun{r.status, r.out, r.err};
}

// The walk that tree and why share keeps its own stack: a chain far deeper
// than a call per level could take on a small stack is walked whole (why
// used to die between 20,000 and 30,000 levels on the usual 8 MiB, tree
// between 30,000 and 40,000; here 10,000 levels get 1 MiB, 3,000 get 256
// KiB, well under a hundred bytes a level).
TEST(PkgTree, DeepChainOfInstalledPackages) {
    clear_zevo_environment();
    // The names p9999 and p7000 below depend on this count and must change with it.
    constexpr int kCount = 10000;
    Scratch s;
    write_installed_chain(s.root() / "app", kCount);

    const PkgRun r = run_with_stack(s.root() / "app", 1024, {"why", "p9999"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.out.rfind("Dependency reason\nroot: app@0.1.0\npackage: p9999@1.0.0\nPath 1\n  app@0.1.0\n"
                          "  -> p0@1.0.0  spec=*  source=packages/p0 (installed)\n",
                          0),
              0u);
    EXPECT_TRUE(r.out.ends_with("  -> p9999@1.0.0  spec=*  source=packages/p9999 (installed)\n"));
    // Five lines come before the packages: the title, root, package, Path 1 and the app itself.
    // One line for each of the 10,000 packages follows, 10,005 in all.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), kCount + 5);

    // The tree's text grows with the square of the depth: the last 3,000.
    s.write("app/zevo.pkg.json", "{\"name\": \"app\", \"version\": \"0.1.0\", \"dependencies\": {\"p7000\": \"*\"}}");
    // From p7000 to p9999 is 3,000 levels, whose indentation alone comes to about 9 MB; all 10,000
    // would need about 100 MB.
    const PkgRun tree = run_with_stack(s.root() / "app", 256, {"tree"});
    EXPECT_EQ(tree.status, 0) << tree.err;
    // The two extra lines are the title and the project.
    EXPECT_EQ(std::count(tree.out.begin(), tree.out.end(), '\n'), 3000 + 2);
    // p7000 is at level 1 with two spaces, so p9999 at level 3,000 has 6,000.
    EXPECT_TRUE(tree.out.ends_with(std::string(2 * 3000, ' ') + "- p9999@1.0.0  spec=*  source=packages/p9999 (installed)\n"));
}

TEST(PkgTree, NoDependenciesAndNoManifest) {
    clear_zevo_environment();
    Scratch s;
    // An empty version and no dependencies key are both accepted: the root prints as "app@" and
    // the run succeeds.
    s.write("app/zevo.pkg.json", "{\"name\": \"app\", \"version\": \"\"}");
    InFolder in(s.root() / "app");
    PkgRun r = run_entry({"tree"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Dependency tree\napp@\n  <no dependencies>\n");
    r = run_entry({"tree", "--json"});
    // The text's placeholder line has no counterpart in JSON, where the list is simply empty.
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.package.tree.v1\",\n  \"version\": 1,\n  \"passed\": true,\n"
                     "  \"root\": {\"name\":\"app\",\"version\":\"\"},\n  \"dependencies\": [\n  ]\n}\n");

    // The relative path works because the app folder is the current one here.
    fs::remove("zevo.pkg.json");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"tree"}, {"why", "x"}}) {
        r = run_entry(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err, "[error] zevo.pkg.json not found\n") << args[0];
    }
}

}  // namespace
