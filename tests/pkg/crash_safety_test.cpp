// zevopkg stopped at every step that matters (by the kill seam and at
// spread-out moments), on a full disk, and run in parallel: a later command
// never reports as good a store folder, a registry version or a manifest
// that is not, and nothing a command acknowledged is lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dependency_fixtures.h"
#include "pkg_test_support.h"
#include "platform/file_lock.h"
#include "support/command_harness.h"
#include "support/kill_harness.h"
#include "trust/package_hash.h"

namespace {

using namespace pkg_test;
namespace fs = std::filesystem;
using ZevoPkg::package_hash;

constexpr int kSigKill = 9;

// A package folder with `files` sources of `size` bytes each.
void make_package(const fs::path& dir, const std::string& name, const std::string& version, int files,
                  std::size_t size, char fill) {
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    std::ofstream(dir / "zevo.pkg.json", std::ios::binary) << manifest(name, version);
    for (int i = 0; i < files; ++i)
        std::ofstream(dir / "src" / ("f" + std::to_string(i) + ".zevo"), std::ios::binary)
            << std::string(size, fill) << i << "\n";
}

std::vector<std::string> staging_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(".zevo_stage_", 0) == 0) names.push_back(name);
    }
    return names;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// app depends on big through file:../big; big is restored and locked.
struct Project {
    Scratch s;
    fs::path app = s.root() / "app", big = s.root() / "big", store = app / "packages" / "big";
    std::string locked_hash;

    explicit Project(int files = 30) {
        clear_zevo_environment();
        make_package(big, "big", "0.1.0", files, 4096, 'a');
        write_manifest();
        EXPECT_EQ(run_pkg_command(app, {"restore"}).status, 0);
        EXPECT_EQ(run_pkg_command(app, {"lock"}).status, 0);
        locked_hash = package_hash(big);
        EXPECT_EQ(package_hash(store), locked_hash);
    }
    void write_manifest() { s.write("app/zevo.pkg.json", manifest("app", "0.1.0", {{"big", "file:../big"}})); }
    // What a kill in the middle of an unstaged copy or delete used to leave.
    void damage() {
        for (int i = 0; i < 10; ++i) fs::remove(store / "src" / ("f" + std::to_string(i) + ".zevo"));
    }
};

TEST(PkgCrash, InstallStoppedAtEachStepLeavesTheOldOrTheNewFolder) {
    clear_zevo_environment();
    Scratch s;
    const fs::path app = s.root() / "app", store = app / "packages" / "big";
    make_package(s.root() / "big1", "big", "0.1.0", 20, 4096, 'a');
    make_package(s.root() / "big2", "big", "0.2.0", 30, 4096, 'b');
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0"));
    const std::string old_hash = package_hash(s.root() / "big1"), new_hash = package_hash(s.root() / "big2");
    struct Case {
        const char* step;
        const std::string& left;
    };
    for (const Case& c : {Case{"stage-filled", old_hash}, Case{"stage-swapped", new_hash}}) {
        ASSERT_EQ(run_pkg_command(app, {"install", "../big1"}).status, 0) << c.step;
        EXPECT_EQ(run_pkg_killed_at(app, {"install", "../big2"}, c.step).status, 128 + kSigKill) << c.step;
        EXPECT_EQ(package_hash(store), c.left) << c.step;
        EXPECT_EQ(staging_in(app / "packages").size(), 1u) << c.step;
        // A leftover is no package.
        const CommandResult list = run_pkg_command(app, {"list"});
        EXPECT_FALSE(contains(list.out, ".zevo_stage_")) << list.out;
        EXPECT_TRUE(contains(list.out, "  big  package@")) << list.out;
        // The next command that changes the project removes it.
        ASSERT_EQ(run_pkg_command(app, {"install", "../big2"}).status, 0) << c.step;
        EXPECT_EQ(package_hash(store), new_hash) << c.step;
        EXPECT_TRUE(staging_in(app / "packages").empty()) << c.step;
    }
}

TEST(PkgCrash, RestoreChecksTheStoreAgainstTheLock) {
    Project p;
    p.damage();
    // The damaged folder still names 0.1.0 in its manifest: it is installed
    // again, not taken as present.
    CommandResult r = run_pkg_command(p.app, {"restore"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(contains(r.out, "[ok] big@0.1.0")) << r.out;
    EXPECT_TRUE(contains(r.out, "[install] big@0.1.0 from ")) << r.out;
    EXPECT_EQ(package_hash(p.store), p.locked_hash);
    // Intact, it is present.
    r = run_pkg_command(p.app, {"restore"});
    EXPECT_TRUE(contains(r.out, "[ok] big@0.1.0\n")) << r.out;
    // With no source to take it from, damage is an error, never "[ok]".
    p.damage();
    fs::rename(p.big, p.s.root() / "gone");
    r = run_pkg_command(p.app, {"restore"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_FALSE(contains(r.out, "[ok] big")) << r.out;
    EXPECT_FALSE(contains(r.out, "[OK] all manifest")) << r.out;
}

TEST(PkgCrash, RemoveStoppedAsideIsRestoredWhole) {
    Project p;
    EXPECT_EQ(run_pkg_killed_at(p.app, {"remove", "big"}, "remove-aside").status, 128 + kSigKill);
    EXPECT_FALSE(fs::exists(p.store));
    EXPECT_EQ(staging_in(p.app / "packages").size(), 1u);
    const CommandResult r = run_pkg_command(p.app, {"restore"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "[install] big@0.1.0 from ")) << r.out;
    EXPECT_EQ(package_hash(p.store), p.locked_hash);
    EXPECT_TRUE(staging_in(p.app / "packages").empty());
}

// Kills at moments spread over a command's own run time: whatever is left,
// the store folder is whole or absent, and the next restore either fails or
// leaves exactly the locked content.
void kill_at_spread_moments(Project& p, const std::vector<std::string>& command, int trials) {
    auto reset = [&] {
        p.write_manifest();
        const CommandResult r = run_pkg_command(p.app, {"restore"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_EQ(package_hash(p.store), p.locked_hash);
    };
    auto prepare = [&] {
        if (command[0] == "restore") fs::remove_all(p.store);
    };
    prepare();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run_pkg_command(p.app, command).status, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    reset();
    for (int trial = 0; trial < trials; ++trial) {
        prepare();
        run_pkg_killed_after(p.app, command, took * (trial + 1) / (trials + 1));
        if (fs::exists(p.store)) {
            EXPECT_EQ(package_hash(p.store), p.locked_hash) << trial;
        }
        p.write_manifest();
        const CommandResult r = run_pkg_command(p.app, {"restore"});
        EXPECT_TRUE(staging_in(p.app / "packages").empty()) << trial;
        if (r.status == 0) {
            EXPECT_EQ(package_hash(p.store), p.locked_hash) << trial << r.out;
        } else {
            EXPECT_FALSE(contains(r.out, "[OK] all manifest")) << trial << r.out;
            reset();
        }
    }
}

TEST(PkgCrash, RestoreKilledAnywhereLeavesNoFalseSuccess) {
    Project p(40);
    kill_at_spread_moments(p, {"restore"}, 2);
}

TEST(PkgCrash, RemoveKilledAnywhereLeavesNoFalseSuccess) {
    Project p(40);
    kill_at_spread_moments(p, {"remove", "big"}, 2);
}

TEST(PkgCrash, InstallKilledAnywhereLeavesNoFalseSuccess) {
    Project p(40);
    // An upgrade from the same source folder: the store holds big whole
    // before and after, so every moment must leave the locked content.
    kill_at_spread_moments(p, {"install", "../big"}, 2);
}

struct Registry {
    Scratch s;
    fs::path root = s.root() / "registry", app = s.root() / "app", pub = s.root() / "pub";
    std::vector<std::string> env = {"ZEVO_REGISTRY=" + root.string()};

    Registry() {
        clear_zevo_environment();
        s.write("app/zevo.pkg.json", manifest("app", "0.1.0"));
    }
    CommandResult publish(const std::string& version, char fill, const std::string& kill_at = "") {
        make_package(pub, "pub", version, 12, 2048, fill);
        return kill_at.empty() ? run_pkg_command(pub, {"publish"}, env)
                               : run_pkg_killed_at(pub, {"publish"}, kill_at, env);
    }
    CommandResult verify() { return run_pkg_command(s.root(), {"verify-registry", root.string()}, env); }
};

TEST(PkgCrash, PublishStoppedAtEachStepIsNeverTakenAsGood) {
    Registry r;
    ASSERT_EQ(r.publish("0.1.0", 'a').status, 0);
    const std::string first = package_hash(r.root / "pub" / "0.1.0");

    // Stopped before the version was placed: no version folder, a staging
    // folder that verify-registry reports, and an install that cannot pick
    // up half a version.
    EXPECT_EQ(r.publish("0.2.0", 'b', "stage-filled").status, 128 + kSigKill);
    EXPECT_FALSE(fs::exists(r.root / "pub" / "0.2.0"));
    ASSERT_EQ(staging_in(r.root / "pub").size(), 1u);
    CommandResult v = r.verify();
    EXPECT_EQ(v.status, 1);
    EXPECT_TRUE(contains(v.out, "[error] stray staging folder: " + (r.root / "pub").generic_string() + "/.zevo_stage_"))
        << v.out;
    const CommandResult installed = run_pkg_command(r.app, {"install", "pub@0.2.0"}, r.env);
    if (installed.status == 0) {
        EXPECT_EQ(package_hash(r.app / "packages" / "pub"), first);
    }

    // The next publish clears the leftover.
    ASSERT_EQ(r.publish("0.2.0", 'b').status, 0);
    EXPECT_TRUE(staging_in(r.root / "pub").empty());
    v = r.verify();
    EXPECT_EQ(v.status, 0) << v.out;

    // Placed but not yet indexed: the folder is whole.
    EXPECT_EQ(r.publish("0.3.0", 'c', "publish-placed").status, 128 + kSigKill);
    EXPECT_EQ(package_hash(r.root / "pub" / "0.3.0"), package_hash(r.pub));

    // A republish stopped after the swap: the new content is whole and the
    // index still records the old one, which verify-registry reports.
    EXPECT_EQ(r.publish("0.2.0", 'd', "stage-swapped").status, 128 + kSigKill);
    EXPECT_EQ(package_hash(r.root / "pub" / "0.2.0"), package_hash(r.pub));
    v = r.verify();
    EXPECT_EQ(v.status, 1);
    EXPECT_TRUE(contains(v.out, "[error] pub@0.2.0 index hash mismatch")) << v.out;
    ASSERT_EQ(r.publish("0.2.0", 'd').status, 0);
    v = r.verify();
    EXPECT_EQ(v.status, 0) << v.out;
}

TEST(PkgCrash, AFullDiskFailsCleanly) {
    Registry r;
    ASSERT_EQ(r.publish("0.1.0", 'a').status, 0);
    const std::string index = r.s.read("registry/index.json");
    // A 600 KB file under a 256 KB file-size limit.
    make_package(r.pub, "pub", "0.2.0", 1, 600 * 1024, 'z');
    std::vector<std::string> env = r.env;
    ChildEnd end = wait_child(start_pkg(r.pub, {"publish"}, env, 256 * 1024));
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 1);
    EXPECT_FALSE(fs::exists(r.root / "pub" / "0.2.0"));
    EXPECT_TRUE(staging_in(r.root / "pub").empty());
    EXPECT_EQ(r.s.read("registry/index.json"), index);
    EXPECT_EQ(r.verify().status, 0);

    // An install that cannot be written keeps the old store folder.
    ASSERT_EQ(run_pkg_command(r.app, {"install", "pub@0.1.0"}, r.env).status, 0);
    const std::string before = package_hash(r.app / "packages" / "pub");
    end = wait_child(start_pkg(r.app, {"install", "../pub"}, env, 256 * 1024));
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(package_hash(r.app / "packages" / "pub"), before);
    EXPECT_TRUE(staging_in(r.app / "packages").empty());
}

// The first publish of a package and the first install into a project,
// on a full disk: what the failed command created is gone again.
TEST(PkgCrash, AFailedFirstCommandLeavesNoEmptyFolders) {
    Registry r;
    make_package(r.pub, "pub", "0.1.0", 1, 600 * 1024, 'z');
    ChildEnd end = wait_child(start_pkg(r.pub, {"publish"}, r.env, 256 * 1024));
    EXPECT_TRUE(end.exited && end.status == 1) << end.status;
    EXPECT_FALSE(fs::exists(r.root / "pub"));

    end = wait_child(start_pkg(r.app, {"install", "../pub"}, r.env, 256 * 1024));
    EXPECT_TRUE(end.exited && end.status == 1) << end.status;
    EXPECT_FALSE(fs::exists(r.app / "packages"));
    EXPECT_EQ(r.s.read("app/zevo.pkg.json"), manifest("app", "0.1.0"));
}

TEST(PkgParallel, InstallsIntoOneProjectLoseNoEntry) {
    clear_zevo_environment();
    Scratch s;
    const fs::path app = s.root() / "app";
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0"));
    constexpr int kInstalls = 8;
    for (int i = 0; i < kInstalls; ++i)
        make_package(s.root() / ("p" + std::to_string(i)), "p" + std::to_string(i), "1.0.0", 3, 100, 'x');
    std::vector<pid_t> runs;
    for (int i = 0; i < kInstalls; ++i) runs.push_back(start_pkg(app, {"install", "../p" + std::to_string(i)}));
    for (const pid_t pid : runs) {
        const ChildEnd end = wait_child(pid);
        EXPECT_TRUE(end.exited && end.status == 0) << end.status;
    }
    const std::string text = s.read("app/zevo.pkg.json");
    for (int i = 0; i < kInstalls; ++i) {
        const std::string name = "p" + std::to_string(i);
        EXPECT_TRUE(contains(text, "\"" + name + "\": \"file:packages/" + name + "\"")) << text;
        EXPECT_TRUE(fs::exists(app / "packages" / name / "zevo.pkg.json")) << name;
    }
}

TEST(PkgParallel, ABusyProjectFailsOnceTheWaitRunsOut) {
    clear_zevo_environment();
    Scratch s;
    const fs::path app = s.root() / "app";
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0"));
    make_package(s.root() / "p", "p", "1.0.0", 1, 10, 'x');
    ZevoFileLock other;  // another command, mid-change
    ASSERT_EQ(other.lock_folder(app.string(), 0), 0);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"install", "../p"}, {"remove", "p"}, {"restore"}, {"lock"}, {"update"}}) {
        const CommandResult r = run_pkg_command(app, command, {"ZEVO_PKG_LOCK_WAIT_MS=50"});
        EXPECT_EQ(r.status, 1) << command[0];
        EXPECT_EQ(r.err, "[error] another zevopkg command is changing this project\n") << command[0];
        EXPECT_EQ(r.out, "") << command[0];
    }
    EXPECT_EQ(s.read("app/zevo.pkg.json"), manifest("app", "0.1.0"));
    EXPECT_FALSE(fs::exists(app / "packages"));
    other.release();
    EXPECT_EQ(run_pkg_command(app, {"install", "../p"}, {"ZEVO_PKG_LOCK_WAIT_MS=50"}).status, 0);
}

}  // namespace
