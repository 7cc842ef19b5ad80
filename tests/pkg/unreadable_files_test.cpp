// Files that are no regular file where zevopkg expects one: a registry
// index, a manifest, a bundle or a plugin library that is a FIFO or a link
// to /dev/zero. Every command must end by itself, naming the file it
// refused; each run is bounded by a timeout, so a hang fails the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pkg_test_support.h"
#include "support/command_harness.h"

namespace {

using namespace pkg_test;

// A killed run reads as status 137.
CommandResult bounded(const fs::path& dir, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL", "30", ZEVOPKG_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(dir, argv, env);
}

void make_fifo(const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

void link_to_zero(const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::remove(path);
    fs::create_symlink("/dev/zero", path);
}

struct Case {
    std::vector<std::string> args;
    std::string refused;  // the end of the file's name in the refusal
};

void expect_ends_refusing(const fs::path& dir, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += "[" + a + "]";
        SCOPED_TRACE(label);
        const CommandResult r = bounded(dir, c.args);
        EXPECT_NE(r.status, 137) << "did not end by itself";
        EXPECT_NE(r.err.find("[error] refusing to read "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.refused + ": not a regular file\n"), std::string::npos) << r.err;
    }
}

void write_project(const Scratch& s) {
    s.write("app/zevo.pkg.json", "{\"name\": \"app\", \"version\": \"0.1.0\", \"dependencies\": {\"demo\": \"^1.0\"}}");
    s.write("app/registry/demo/1.0.0/zevo.pkg.json", "{\"name\": \"demo\", \"version\": \"1.0.0\"}");
}

TEST(PkgUnreadableFiles, IndexLinkedToDevZero) {
    Scratch s;
    write_project(s);
    link_to_zero(s.root() / "app/registry/index.json");
    expect_ends_refusing(s.root() / "app", {{{"search", "demo"}, "registry/index.json"},
                                            {{"install", "demo@^1.0"}, "registry/index.json"},
                                            {{"resolve"}, "registry/index.json"}});
}

TEST(PkgUnreadableFiles, FifoIndexAndManifests) {
    Scratch s;
    write_project(s);
    make_fifo(s.root() / "app/registry/index.json");
    expect_ends_refusing(s.root() / "app", {{{"install", "demo@^1.0"}, "registry/index.json"},
                                            {{"resolve"}, "registry/index.json"},
                                            {{"search"}, "registry/index.json"}});
    // Rebuilding the index writes it: a FIFO nobody reads fails at once.
    const CommandResult index = bounded(s.root() / "app", {"index"});
    EXPECT_EQ(index.status, 1) << index.out << index.err;

    make_fifo(s.root() / "app/registry/demo/1.0.0/zevo.pkg.json");
    make_fifo(s.root() / "lib/zevo.pkg.json");
    s.write("lib/src/lib.zevo", "print(1)\n");
    expect_ends_refusing(s.root() / "app", {{{"install", "../lib"}, "../lib/zevo.pkg.json"}});
    make_fifo(s.root() / "app/zevo.pkg.json");
    expect_ends_refusing(s.root() / "app", {{{"resolve"}, "zevo.pkg.json"}, {{"tree"}, "zevo.pkg.json"}});
}

// The tools meant for untrusted input: a bundle that is a FIFO or a link
// to /dev/zero, and plugin libraries that are.
TEST(PkgUnreadableFiles, VerifyRegistryAndAuditNeverHang) {
    Scratch s;
    for (const char* name : {"fifo", "zero"}) {
        s.write(std::string(name) + "/zevo.pkg.json",
                "{\"name\": \"" + std::string(name) + "\", \"version\": \"1.0.0\"}");
        s.write(std::string(name) + "/src/main.zevo", "print(1)\n");
        const CommandResult published = bounded(s.root(), {"publish", name});
        ASSERT_EQ(published.status, 0) << published.err;
    }
    make_fifo(s.root() / "registry/fifo/1.0.0/package.zevobundle.json");
    link_to_zero(s.root() / "registry/zero/1.0.0/package.zevobundle.json");
    link_to_zero(s.root() / "registry/zero/1.0.0/src/main.zevo");
    const CommandResult verified = bounded(s.root(), {"verify-registry"});
    EXPECT_EQ(verified.status, 1);
    EXPECT_NE(verified.out.find("[error] fifo@1.0.0 bundle missing: registry/fifo/1.0.0/package.zevobundle.json"),
              std::string::npos)
        << verified.out;
    EXPECT_NE(verified.out.find("[error] zero@1.0.0 bundle missing: registry/zero/1.0.0/package.zevobundle.json"),
              std::string::npos)
        << verified.out;
    EXPECT_NE(verified.err.find("refusing to read registry/fifo/1.0.0/package.zevobundle.json: not a regular file"),
              std::string::npos)
        << verified.err;

    const std::string sha(64, 'a');
    s.write("plug/zevo.pkg.json", "{\"name\": \"plug\", \"version\": \"1.0.0\"}");
    for (const char* name : {"fifo", "zero"})
        s.write("plug/" + std::string(name) + ".zevo-plugin.json",
                "{\"name\": \"" + std::string(name) + "\", \"version\": \"1.0.0\", \"path\": \"lib/" + name +
                    ".so\", \"sha256\": \"" + sha + "\", \"exports\": [\"run\"]}");
    make_fifo(s.root() / "plug/lib/fifo.so");
    link_to_zero(s.root() / "plug/lib/zero.so");
    const CommandResult audited = bounded(s.root(), {"audit", "plug"});
    EXPECT_EQ(audited.status, 1);
    for (const char* name : {"fifo", "zero"})
        EXPECT_NE(audited.out.find("could not hash library: plug/lib/" + std::string(name) + ".so"), std::string::npos)
            << audited.out;
}

}  // namespace
