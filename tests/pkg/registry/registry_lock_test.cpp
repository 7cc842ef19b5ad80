// Every command that changes a local registry folder holds its lock: one
// that finds the lock held waits, then fails without writing anything, and
// commands run at the same time lose no record of one another.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "dependency_fixtures.h"
#include "pkg_test_support.h"
#include "platform/file_lock.h"
#include "support/command_harness.h"
#include "support/kill_harness.h"

namespace {

using namespace pkg_test;
namespace fs = std::filesystem;

const std::vector<std::string> kVersions = {"1.0.0", "1.1.0", "1.2.0", "1.3.0", "1.4.0", "1.5.0"};

// registry/demo/<version>/ as a publish leaves it, for every version.
void write_registry(const Scratch& s) {
    for (const std::string& v : kVersions) {
        s.write("registry/demo/" + v + "/zevo.pkg.json", manifest("demo", v));
        s.write("registry/demo/" + v + "/package.zevobundle.json", "{}");
    }
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(RegistryLock, EveryChangingCommandWaitsThenFailsWithoutWriting) {
    clear_zevo_environment();
    Scratch s;
    write_registry(s);
    s.write("pkg/zevo.pkg.json", manifest("other", "0.1.0"));
    s.write("pkg/main.zevo", "print(1)\n");
    const std::vector<std::vector<std::string>> commands = {
        {"publish", "pkg"},
        {"yank", "demo@1.0.0", "broken build"},
        {"unyank", "demo@1.0.0"},
        {"advisory", "demo@1.0.0", "high", "Remote code", "runs what it downloads"},
        {"report", "demo@1.0.0", "ships a miner in main"},
        {"index"},
    };
    const fs::path registry = s.root() / "registry";
    {
        ZevoFileLock other;  // another command, mid-change
        ASSERT_EQ(other.lock_folder(registry.string(), 0), 0);
        for (const std::vector<std::string>& command : commands) {
            const CommandResult r = run_pkg_command(s.root(), command, {"ZEVO_PKG_LOCK_WAIT_MS=50"});
            EXPECT_EQ(r.status, 1) << command[0];
            EXPECT_EQ(r.err, "[error] another zevopkg command is changing this registry\n") << command[0];
            EXPECT_EQ(r.out, "") << command[0];
        }
        for (const char* file : {"index.json", "yanks.json", "advisories.json", "reports.json", "other"})
            EXPECT_FALSE(fs::exists(registry / file)) << file;
    }
    for (const std::vector<std::string>& command : commands) {
        const CommandResult r = run_pkg_command(s.root(), command, {"ZEVO_PKG_LOCK_WAIT_MS=50"});
        EXPECT_EQ(r.status, 0) << command[0] << ": " << r.err;
    }
}

// Runs each command line at once, in its own process, and waits for all.
void run_together(const fs::path& dir, const std::vector<std::vector<std::string>>& commands) {
    std::vector<pid_t> runs;
    for (const std::vector<std::string>& command : commands) runs.push_back(start_pkg(dir, command));
    for (const pid_t pid : runs) {
        const ChildEnd end = wait_child(pid);
        EXPECT_TRUE(end.exited && end.status == 0) << end.status;
    }
}

// A bounded number of rounds, each a fresh registry changed by many
// commands at once; every acknowledged record must be there afterwards.
TEST(RegistryLock, ConcurrentChangesLoseNoRecord) {
    clear_zevo_environment();
    constexpr int kRounds = 6;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; round < kRounds && std::chrono::steady_clock::now() < deadline; ++round) {
        Scratch s;
        write_registry(s);
        s.write("pkg/zevo.pkg.json", manifest("demo", "2.0.0"));
        s.write("pkg/main.zevo", "print(2)\n");
        std::vector<std::vector<std::string>> commands = {{"publish", "pkg"}};
        for (const std::string& v : kVersions) {
            commands.push_back({"yank", "demo@" + v, "broken build " + v});
            commands.push_back({"advisory", "demo@" + v, "high", "Remote code", "runs what it downloads " + v});
            commands.push_back({"report", "demo@" + v, "ships a miner in " + v});
        }
        run_together(s.root(), commands);

        const std::string yanks = s.read("registry/yanks.json"), index = s.read("registry/index.json");
        const std::string advisories = s.read("registry/advisories.json"), reports = s.read("registry/reports.json");
        for (const std::string& v : kVersions) {
            EXPECT_EQ(count(yanks, "\"demo@" + v + "\""), 1u) << "round " << round << " " << v << "\n" << yanks;
            EXPECT_EQ(count(index, "\"version\":\"" + v + "\",\"bundle\":\"demo/" + v +
                                       "/package.zevobundle.json\""),
                      1u)
                << v << "\n" << index;
            EXPECT_EQ(count(advisories, "runs what it downloads " + v + "\""), 1u) << round << " " << v;
            EXPECT_EQ(count(reports, "ships a miner in " + v + "\""), 1u) << round << " " << v;
        }
        // Every yank reached the index, the published version with them.
        EXPECT_EQ(count(index, "\"yanked\":true"), kVersions.size()) << "round " << round << "\n" << index;
        EXPECT_EQ(count(index, "\"version\":\"2.0.0\""), 1u) << index;
    }
}

}  // namespace
