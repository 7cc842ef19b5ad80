// The lock file: its exact bytes, the package hash it records, the checks
// that keep an old one untouched, and verify reading it back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/sha256.h"
#include "core/lockfile.h"
#include "dependency_fixtures.h"
#include "pkg_test_support.h"
#include "trust/package_hash.h"

namespace {

using namespace pkg_test;
namespace fs = std::filesystem;
using Files = std::vector<std::pair<std::string, std::string>>;

// The canonical text, built here from the files in the order given.
std::string canonical_hash(const Files& files) {
    // The order of the entries is part of the result: nothing is sorted here, so a test states the
    // order it expects by the way it lists its files. The pair {"B.txt", "upper"} adds
    // "path:B.txt\nsize:5\nupper\n" after the header line.
    std::string text = "zevo-package-sha256-v1\n";
    // The byte count stands ahead of the content, so a file whose own bytes contain a "path:" line
    // still gives a different text from two separate files.
    for (const auto& [path, bytes] : files)
        text += "path:" + path + "\nsize:" + std::to_string(bytes.size()) + "\n" + bytes + "\n";
    // An empty list leaves just the header line to hash, which is the value expected below for a
    // path that does not exist.
    return ZevoStd::sha256_to_hex(ZevoStd::sha256_digest(text));
}

// Hashes a tree, a single file, a missing path and a tree with a link in it, each compared with a
// text assembled by canonical_hash in the expected order.
TEST(PkgPackageHash, CanonicalOrderAndSkippedFiles) {
    Scratch s;
    // Only the package's own records at its root are left out: one deeper
    // down is content like any other.
    const Files files = {{"B.txt", "upper"}, {"a/b.zevo", "slash"}, {"a/package.zevobundle.json", "bundle"},
                         {"a-b.zevo", "dash"}, {"zevo.pkg.json", "{}"}};
    // Directory iteration has no fixed order, so the equality below holds only if package_hash
    // sorts the paths itself.
    for (const auto& [path, bytes] : files) s.write("p/" + path, bytes);
    s.write("p/zevo.pkg.sig", "signature");
    s.write("p/package.zevobundle.json", "bundle");
    // Whole paths compare component by component: a/b.zevo comes before
    // a-b.zevo although '-' sorts before '/'.
    EXPECT_EQ(ZevoPkg::package_hash(s.root() / "p"), canonical_hash(files));
    // A single file is hashed under its bare name: the text says "path:b.zevo", not the
    // "path:a/b.zevo" it has inside the tree.
    EXPECT_EQ(ZevoPkg::package_hash(s.root() / "p/a/b.zevo"), canonical_hash({{"b.zevo", "slash"}}));
    // A missing path gives the hash of the header line alone instead of throwing, so a caller that
    // must tell a missing package apart has to test for it separately.
    EXPECT_EQ(ZevoPkg::package_hash(s.root() / "missing"), canonical_hash({}));

    // A link to a file counts as that file.
    fs::create_symlink(s.root() / "p/B.txt", s.root() / "p/c.txt");
    Files linked = files;
    // Index 4 lies between "a-b.zevo" and "zevo.pkg.json", where "c.txt" sorts. The entry carries
    // the link's own name with the bytes of its target.
    linked.insert(linked.begin() + 4, {"c.txt", "upper"});
    EXPECT_EQ(ZevoPkg::package_hash(s.root() / "p"), canonical_hash(linked));
}

// Feeds small texts to the reader and checks which entries it accepts. Indentation, the order of
// the fields and the first closing brace decide, so the reader takes text that is no complete JSON
// document and passes over some that is.
TEST(PkgLockfileReader, EntryRule) {
    const std::string h = "0123";
    // The key is placed behind exactly four spaces and the fields are pasted in raw, so a case can
    // break the indentation, the field order or the braces on its own.
    auto entry = [](const std::string& key, const std::string& fields) { return "    \"" + key + "\": {" + fields + "}"; };
    const std::string fields = "\"version\": \"1.0.0\", \"spec\": \"app@0.1.0 -> *\", \"source\": \"packages/a\", \"hash\": \"0123\"";
    // Four blanks before the key count, be they spaces or tabs, while two or eight do not. The
    // entry without "spec" and with "hash" ahead of "source" is skipped, yet b after it is still
    // read. In "x}" the brace inside the value ends the entry before source and hash are reached.
    // An accepted key is unescaped and its '-' turned into '_', so my-\"b reads as my_"b.
    struct Case {
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {entry("a", fields), {"a"}},
        {"{\n" + entry("a", "\n      " + fields + "\n    ") + ",\n" + entry("my-\\\"b", fields) + "\n}", {"a", "my_\"b"}},
        {"{\n\t\t\t\t\"a\": {\n" + fields + "}\n}", {"a"}},
        {"{\n  \"a\": {" + fields + "}\n}", {}},
        {"{\n        \"a\": {" + fields + "}\n}", {}},
        {"{\n" + entry("a", "\"version\": \"1\", \"hash\": \"h\", \"source\": \"s\"") + ",\n" + entry("b", fields) + "\n}",
         {"b"}},
        {"{\n" + entry("a", "\"version\": \"1\", \"spec\": \"x}\", \"source\": \"s\", \"hash\": \"h\"") + "\n}", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const std::vector<ZevoPkg::LockedPackage> got = ZevoPkg::parse_lockfile_entries(c.text);
        std::vector<std::string> names;
        for (const ZevoPkg::LockedPackage& p : got) names.push_back(p.name);
        // Compared as a whole list, so the order of the entries counts as well as their names.
        EXPECT_EQ(names, c.names) << c.text;
        // Every entry that is accepted carries the same fields, so one set of expected values
        // serves all cases; where nothing is accepted this loop has nothing to check.
        for (const ZevoPkg::LockedPackage& p : got) {
            EXPECT_EQ(p.version, "1.0.0");
            EXPECT_EQ(p.source, fs::path("packages/a"));
            EXPECT_EQ(p.hash, h);
        }
    }
}

// app needs c and my-lib, both installed; d is only in the registry.
class PkgLock : public ::testing::Test {
protected:
    // Each test gets a fresh project, since gtest builds a new fixture object, and with it a new
    // Scratch, for each one.
    void SetUp() override {
        clear_zevo_environment();
        // The manifest names my-lib ahead of c, while the lock file is expected to list c first
        // and to spell the other my_lib: entries come out sorted and under the normalised name.
        s.write("app/zevo.pkg.json", manifest("app", "0.1.0", {{"my-lib", "^1.0"}, {"c", "*"}}));
        s.write("app/packages/c/zevo.pkg.json", c_manifest);
        s.write("app/packages/c/src/c.zevo", "print(1)\n");
        s.write("app/packages/my_lib/zevo.pkg.json", lib_manifest);
        // The registry holds a newer c than the installed 1.0.0. Under "*" the installed one is
        // locked; under "^1.2" 1.0.0 no longer fits and 1.4.0 is resolved, which is the mismatch
        // FailuresLeaveTheOldFile provokes.
        publish(s, "c", "1.4.0");
        publish(s, "d", "1.0.0");
    }

    std::string lock_file() const {
        return "{\n  \"version\": 1,\n  \"packages\": {\n"
               "    \"c\": {\n      \"version\": \"1.0.0\",\n      \"spec\": \"app@0.1.0 -> *\",\n"
               "      \"source\": \"packages/c\",\n      \"hash\": \"" + c_hash() + "\"\n    },\n"
               "    \"my_lib\": {\n      \"version\": \"1.2.0\",\n      \"spec\": \"app@0.1.0 -> ^1.0\",\n"
               "      \"source\": \"packages/my_lib\",\n      \"hash\": \"" + lib_hash() + "\"\n    }\n"
               "  }\n}\n";
    }
    // Computed from the constants and not from disk, so it keeps giving the originally locked hash
    // after a test has changed the installed files.
    std::string c_hash() const { return canonical_hash({{"src/c.zevo", "print(1)\n"}, {"zevo.pkg.json", c_manifest}}); }
    std::string lib_hash() const { return canonical_hash({{"zevo.pkg.json", lib_manifest}}); }

    const std::string c_manifest = manifest("c", "1.0.0");
    const std::string lib_manifest = manifest("my_lib", "1.2.0");
    Scratch s;
};

// Checks lock file and report byte for byte, then a repeated run, then a run whose report cannot
// be written.
TEST_F(PkgLock, WritesTheInstalledGraph) {
    // Relative paths given to the commands and to fs:: calls name files in app from here on, while
    // s.read and s.write still start at the scratch root.
    InFolder in(s.root() / "app");
    // The folder out does not exist yet, so the run has to create it for the report.
    PkgRun r = run_entry({"lock", "--json", "out/lock.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The report's line is printed first although the lock file is written earlier, as the failing
    // report at the end of this test shows.
    EXPECT_EQ(r.out, "[OK] lock report written: out/lock.json\n[OK] wrote zevo.lock.json\n");
    EXPECT_EQ(s.read("app/zevo.lock.json"), lock_file());
    const std::string root = (s.root() / "app").generic_string();
    auto row = [](const std::string& name, const std::string& version, const std::string& spec, const std::string& hash) {
        return "    {\n      \"name\": \"" + name + "\",\n      \"version\": \"" + version + "\",\n      \"spec\": \"" +
               spec + "\",\n      \"source\": \"packages/" + name + "\",\n      \"resolved_source\": \"packages/" + name +
               " (installed)\",\n      \"hash\": \"" + hash + "\",\n      \"from_registry\": false,\n"
               "      \"from_file\": false\n    }";
    };
    EXPECT_EQ(s.read("app/out/lock.json"),
              "{\n  \"schema\": \"zevo.package.lock.v1\",\n  \"passed\": true,\n"
              "  \"root\": {\"name\":\"app\",\"version\":\"0.1.0\",\"path\":\"" + root + "\"},\n"
              "  \"lockfile\": \"zevo.lock.json\",\n  \"package_count\": 2,\n  \"packages\": [\n" +
                  row("c", "1.0.0", "app@0.1.0 -> *", c_hash()) + ",\n" +
                  row("my_lib", "1.2.0", "app@0.1.0 -> ^1.0", lib_hash()) + "\n  ]\n}\n");

    // Rewritten in full, byte for byte the same.
    r = run_entry({"lock"});
    EXPECT_EQ(r.out, "[OK] wrote zevo.lock.json\n");
    EXPECT_EQ(s.read("app/zevo.lock.json"), lock_file());

    // A report that cannot be written fails the run after the lock file.
    fs::remove("zevo.lock.json");
    // A regular file where the report needs a folder makes blocker/r.json impossible to create.
    s.write("app/blocker", "x");
    r = run_entry({"lock", "--json=blocker/r.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] failed to write lock JSON report: blocker/r.json\n");
    // The lock file was removed before this run, so finding it again proves that this run wrote it
    // in spite of status 1.
    EXPECT_EQ(s.read("app/zevo.lock.json"), lock_file());
}

// The reader takes an entry only up to its first '}', so braces in what the
// lock records are written as escapes and read back as braces.
TEST_F(PkgLock, BracesInValuesReadBack) {
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0", {{"c", "*"}}));
    // The range "*" accepts even this version, which is no plain number, so the brace reaches the
    // lock file.
    s.write("app/packages/c/zevo.pkg.json", manifest("c", "1.0}"));
    InFolder in(s.root() / "app");
    ASSERT_EQ(run_entry({"lock"}).status, 0);
    const std::string text = s.read("app/zevo.lock.json");
    EXPECT_NE(text.find("\"version\": \"1.0\\u007d\""), std::string::npos) << text;
    // A bare '}' in the version would end the entry right after "1.0", and with spec, source and
    // hash cut off it would be skipped, as "x}" is in EntryRule.
    const std::vector<ZevoPkg::LockedPackage> entries = ZevoPkg::parse_lockfile_entries(text);
    ASSERT_EQ(entries.size(), 1u) << text;
    EXPECT_EQ(entries[0].name, "c");
    EXPECT_EQ(entries[0].version, "1.0}");
    EXPECT_EQ(entries[0].source.generic_string(), "packages/c");
    EXPECT_EQ(run_entry({"verify"}).status, 0);
}

// The checks run ahead of both writes, so a refused run leaves the lock file as it was and creates
// no report.
TEST_F(PkgLock, FailuresLeaveTheOldFile) {
    InFolder in(s.root() / "app");
    // These bytes are nothing the lock command would write, so any rewrite would show.
    const std::string old = "{\"old\": true}";
    s.write("app/zevo.lock.json", old);
    // In the second case c passes and d fails: being available in the registry does not make up
    // for not being installed.
    struct Case {
        Deps deps;
        std::string error;
    } cases[] = {
        {{{"c", "^1.2"}}, "installed c@1.0.0 does not match resolved 1.4.0"},
        {{{"c", "*"}, {"d", "1.0.0"}}, "dependency is not installed: d"},
    };
    for (const Case& c : cases) {
        s.write("app/zevo.pkg.json", manifest("app", "0.1.0", c.deps));
        const PkgRun r = run_entry({"lock", "--json", "r.json"});
        EXPECT_EQ(r.status, 1) << c.error;
        EXPECT_EQ(r.out, "") << c.error;
        EXPECT_EQ(r.err, "[error] " + c.error + "\n");
        EXPECT_EQ(s.read("app/zevo.lock.json"), old);
        EXPECT_FALSE(fs::exists("r.json"));
    }
    fs::remove("zevo.pkg.json");
    EXPECT_EQ(run_entry({"lock"}).err, "[error] zevo.pkg.json not found\n");
    EXPECT_EQ(s.read("app/zevo.lock.json"), old);

    // A lock file that cannot be replaced is reported, and what stands there stays.
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0"));
    fs::remove("zevo.lock.json");
    // A folder under the lock file's name blocks the write whatever rights the user has. The
    // manifest no longer has dependencies, so the checks before the write pass.
    fs::create_directory("zevo.lock.json");
    const PkgRun r = run_entry({"lock"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] failed to write zevo.lock.json\n");
    EXPECT_TRUE(fs::is_directory("zevo.lock.json"));
}

// Runs verify against one lock file while the installed packages change under it, then against
// lock files that yield no entries.
TEST_F(PkgLock, VerifyComparesEveryPackage) {
    InFolder in(s.root() / "app");
    ASSERT_EQ(run_entry({"lock"}).status, 0);
    PkgRun r = run_entry({"verify", "--json", "v.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[ok] c@1.0.0 " + c_hash() + "\n[ok] my_lib@1.2.0 " + lib_hash() +
                         "\n[OK] verify report written: v.json\n");
    // For a missing package the actual hash is the empty string, while the expected one is still
    // shown.
    auto row = [](const std::string& name, const std::string& version, const std::string& expected,
                  const std::string& actual, const std::string& status) {
        return "    {\n      \"name\": \"" + name + "\",\n      \"version\": \"" + version +
               "\",\n      \"source\": \"packages/" + name + "\",\n      \"expected_hash\": \"" + expected +
               "\",\n      \"actual_hash\": \"" + actual + "\",\n      \"status\": \"" + status + "\"\n    }";
    };
    // The rows argument starts with the package count and goes on with the whole "packages"
    // member, so an empty list can be written as "0,\n  \"packages\": []".
    auto report = [](bool passed, const std::string& rows, const std::string& errors) {
        // The std::string makes the + with the conditional valid, since two character pointers
        // cannot be added.
        return std::string("{\n  \"schema\": \"zevo.package.verify.v1\",\n  \"mode\": \"lockfile\",\n"
                           "  \"target\": \"zevo.lock.json\",\n  \"passed\": ") +
               (passed ? "true" : "false") + ",\n  \"package_count\": " + rows + ",\n  \"errors\": " + errors + "\n}\n";
    };
    EXPECT_EQ(s.read("app/v.json"),
              report(true, "2,\n  \"packages\": [\n" + row("c", "1.0.0", c_hash(), c_hash(), "ok") + ",\n" +
                               row("my_lib", "1.2.0", lib_hash(), lib_hash(), "ok") + "\n  ]",
                     "[]"));

    // One changed byte and one deleted folder: every package still gets its line.
    s.write("app/packages/c/src/c.zevo", "print(2)\n");
    fs::remove_all("packages/my_lib");
    // Both versions of the file are nine bytes long, so the size line stays the same and the hash
    // differs through the content alone.
    const std::string changed = canonical_hash({{"src/c.zevo", "print(2)\n"}, {"zevo.pkg.json", c_manifest}});
    r = run_entry({"verify", "--json", "v.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[changed] c@1.0.0 expected " + c_hash() + " got " + changed +
                         "\n[missing] my_lib -> packages/my_lib\n[OK] verify report written: v.json\n");
    // Package lines go to standard output, and one error line closes the run however many packages
    // differ.
    EXPECT_EQ(r.err, "[error] lockfile verification failed\n");
    EXPECT_EQ(s.read("app/v.json"),
              report(false, "2,\n  \"packages\": [\n" + row("c", "1.0.0", c_hash(), changed, "changed") + ",\n" +
                                row("my_lib", "1.2.0", lib_hash(), "", "missing") + "\n  ]",
                     "[\n    \"lockfile verification failed\"\n  ]"));

    // A report that cannot be written ends the run without the closing line.
    s.write("app/blocker", "x");
    r = run_entry({"verify", "--json", "blocker/v.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] failed to write verify JSON report: blocker/v.json\n");

    // Entries are read by their indentation: a lock file whose entries stand
    // at another depth holds none.
    std::string shallow = lock_file();
    // The pattern matches a quote behind exactly four spaces, so entry keys match and the fields
    // at six do not. Erasing two characters from at + 1 keeps the newline and turns "    \"c\""
    // into "  \"c\""; the shortened line no longer matches, so searching again from the same
    // position moves on.
    for (std::size_t at = shallow.find("\n    \""); at != std::string::npos; at = shallow.find("\n    \"", at))
        shallow.erase(at + 1, 2);
    s.write("app/zevo.lock.json", shallow);
    r = run_entry({"verify", "--json", "v.json"});
    // A lock file without entries is a failure, so verify cannot succeed without having compared
    // anything.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[OK] verify report written: v.json\n");
    EXPECT_EQ(r.err, "[error] no packages found in zevo.lock.json\n");
    EXPECT_EQ(s.read("app/v.json"),
              report(false, "0,\n  \"packages\": []", "[\n    \"no packages found in zevo.lock.json\"\n  ]"));

    // A project without dependencies locks to five lines, which verify finds empty.
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0"));
    // Locking nothing succeeds, although verify refuses the resulting file.
    ASSERT_EQ(run_entry({"lock", "--json", "l.json"}).status, 0);
    EXPECT_EQ(s.read("app/zevo.lock.json"), "{\n  \"version\": 1,\n  \"packages\": {\n  }\n}\n");
    EXPECT_NE(s.read("app/l.json").find("  \"package_count\": 0,\n  \"packages\": []\n}\n"), std::string::npos);
    r = run_entry({"verify"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "[error] no packages found in zevo.lock.json\n");
}

// Covers how verify reads its arguments and how it chooses between the lock file and a package
// folder.
TEST(PkgVerify, ArgumentsAndModes) {
    clear_zevo_environment();
    Scratch s;
    s.write("zevo.pkg.json", "{}");
    s.write("pkgdir/zevo.pkg.json", "{}");
    s.write("zevo.lock.json", "not a lock file");
    const std::string usage = "Usage: zevopkg verify [path] [--json report.json]\n";
    // err holds the bare message; the prefix and the newline are added at the comparison. Help
    // wins over one path, but with two paths the count is refused first. An empty word after
    // --json is treated like a missing one. The file zevo.pkg.json exists, yet is refused as a
    // target because it is no folder.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--json"}, 1, "", "verify --json requires an output path"},
        {{"--json="}, 1, "", "verify --json requires an output path"},
        {{"--json", ""}, 1, "", "verify --json requires an output path"},
        {{"a", "b"}, 1, "", "verify accepts at most one path and optional --json"},
        {{"a", "--help"}, 0, usage, ""},
        {{"--json=r.json", "-h"}, 0, usage, ""},
        {{"a", "b", "--help"}, 1, "", "verify accepts at most one path and optional --json"},
        // A target wins over the lock file, which is then not read.
        {{"pkgdir", "--json", "r.json"}, 1, "[OK] verify report written: r.json\n",
         "signature file not found: pkgdir/zevo.pkg.sig"},
        {{"zevo.pkg.json"}, 1, "", "verify requires a package directory"},
        {{}, 1, "", "no packages found in zevo.lock.json"},
    };
    InFolder in(s.root());
    for (const Case& c : cases) {
        std::vector<std::string> args = {"verify"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const PkgRun r = run_entry(args);
        // The case without arguments has no args[0], so its label is chosen separately.
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err.empty() ? "" : "[error] " + c.err + "\n") << what;
    }
    // This report comes from the pkgdir case: signature mode was used although a lock file stood
    // in the current folder.
    EXPECT_NE(s.read("r.json").find("\"mode\": \"signature\""), std::string::npos);
    // Without a lock file the current folder is the package.
    fs::remove("zevo.lock.json");
    // The message shows the full path here, whereas the pkgdir case shows the path as it was
    // typed.
    EXPECT_EQ(run_entry({"verify"}).err,
              "[error] signature file not found: " + (s.root() / "zevo.pkg.sig").generic_string() + "\n");
}

}  // namespace
