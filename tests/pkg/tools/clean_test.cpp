// zevopkg clean: what matches among a folder's own entries, the dry run and
// the report, links removed as links, the refusals and the stop at the
// first failed removal.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pkg_test_support.h"
#include "support/command_harness.h"
#include "tools/clean.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::CommandResult;
using pkg_test::run_pkg_command;
using pkg_test::Scratch;

// The fixture: three kinds of match, a link of each kind, and near misses.
void write_fixture(const Scratch& s) {
    // Both targets lie outside w, so a removal that followed a link would show up as a loss here.
    s.write("outside/keep.txt", "outside");
    s.write("outside.txt", "outside file");
    s.write("w/err.txt", "");
    s.write("w/zevo_world_log_run.jsonl", "");
    s.write("w/zevo_world_tool_tmp42.txt", "");
    s.write("w/zevo_walk_tmp/a/b.txt", "");
    // The links have names that match, one pointing at a folder and one at a file. In the report
    // each is listed with the kind of its target.
    fs::create_symlink(s.root() / "outside", s.root() / "w/zevo_walk_link");
    fs::create_symlink(s.root() / "outside.txt", s.root() / "w/out.txt");
    // Each entry misses by one thing: it lies in a subfolder, differs in case, is a folder with a
    // file's name, is a file where the matched zevo_walk_ names are folders, or has another
    // ending.
    for (const char* miss : {"sub/build_log.txt", "Build_Log.txt", "build_log.txt/x", "zevo_walk_x",
                             "zevo_world_log_a.json", "zevo_world_tool_tmp.log", "zevo_world_log_.jsonl.bak"})
        s.write(std::string("w/") + miss, "");
}

// In the order of the names, which is also the order of the items in the report.
const std::vector<std::string> kMatched = {"err.txt", "out.txt", "zevo_walk_link", "zevo_walk_tmp",
                                           "zevo_world_log_run.jsonl", "zevo_world_tool_tmp42.txt"};

// The expected report for the fixture. Its single flag covers all six items, so it fits only a run
// that removed everything or, as in a dry run, nothing; a dry run still reports 6 matched beside 0
// removed.
std::string report_text(const fs::path& root, bool dry_run, int removed) {
    const std::string flag = dry_run ? "false" : "true";
    const auto item = [&](const char* path, const char* kind, const char* reason) {
        return std::string("    {\"path\":\"") + path + "\",\"kind\":\"" + kind + "\",\"reason\":\"" + reason +
               "\",\"removed\":" + flag + "}";
    };
    return "{\n  \"schema\": \"zevo.package.clean.v1\",\n  \"passed\": true,\n  \"root\": \"" + root.string() +
           "\",\n  \"dry_run\": " + (dry_run ? "true" : "false") + ",\n  \"matched\": 6,\n  \"removed\": " +
           std::to_string(removed) + ",\n  \"items\": [\n" +
           item("err.txt", "file", "generated build/test log") + ",\n" +
           item("out.txt", "file", "generated build/test log") + ",\n" +
           item("zevo_walk_link", "directory", "temporary file_walk smoke output") + ",\n" +
           item("zevo_walk_tmp", "directory", "temporary file_walk smoke output") + ",\n" +
           item("zevo_world_log_run.jsonl", "file", "world feature smoke log") + ",\n" +
           item("zevo_world_tool_tmp42.txt", "file", "world feature tool temp file") + "\n  ]\n}\n";
}

TEST(PkgClean, DryRunThenRemovalWithReports) {
    Scratch s;
    write_fixture(s);
    const fs::path w = s.root() / "w";

    // The report path is taken from the working folder, not from the folder being cleaned, so
    // dry.json lands next to w.
    const CommandResult dry = run_pkg_command(s.root(), {"clean", "w", "-n", "--json", "dry.json"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "[OK] clean report written: dry.json\n[OK] clean would remove 6 item(s)\n");
    EXPECT_EQ(s.read("dry.json"), report_text(w, true, 0));
    // Looking at the entry's own status keeps a link from being judged by its target, which exists
    // before and after the cleaning.
    for (const std::string& name : kMatched) EXPECT_TRUE(fs::exists(fs::symlink_status(w / name))) << name;

    // Without a path the working folder is cleaned. The report still shows the same absolute root
    // as the dry run that named w.
    const CommandResult wet = run_pkg_command(w, {"clean", "--json=../r.json"});
    EXPECT_EQ(wet.status, 0) << wet.err;
    EXPECT_EQ(wet.out, "[OK] clean report written: ../r.json\n[OK] clean removed 6 item(s)\n");
    EXPECT_EQ(s.read("r.json"), report_text(w, false, 6));
    for (const std::string& name : kMatched) EXPECT_FALSE(fs::exists(fs::symlink_status(w / name))) << name;
    // The links went as links: what they pointed at is untouched.
    EXPECT_EQ(s.read("outside/keep.txt"), "outside");
    EXPECT_EQ(s.read("outside.txt"), "outside file");
    for (const char* miss : {"sub/build_log.txt", "Build_Log.txt", "build_log.txt/x", "zevo_walk_x",
                             "zevo_world_log_a.json", "zevo_world_tool_tmp.log", "zevo_world_log_.jsonl.bak"})
        EXPECT_TRUE(fs::exists(w / miss)) << miss;

    // Nothing left to match: the counts are zero, and no report is asked for.
    EXPECT_EQ(run_pkg_command(w, {"clean"}).out, "[OK] clean removed 0 item(s)\n");
    EXPECT_EQ(run_pkg_command(w, {"clean", "--dry-run", "."}).out, "[OK] clean would remove 0 item(s)\n");
}

TEST(PkgClean, ExactNames) {
    for (const char* name : {"build_output.txt", "build_log.txt", "build_errors.txt", "bld.log", "err.txt", "out.txt",
                             "test_out.txt", "jit_err.txt", "jit_errors.txt", "jit_compile_err.txt",
                             "link_errors.txt", "main_obj_errors.txt", "diag_main_err.txt", "diag_main_out.txt"})
        EXPECT_TRUE(ZevoPkg::clean_exact_file_name(name)) << name;
    // The comparison is exact: case, a trailing blank, a missing ending or an extra prefix each
    // make it another name.
    for (const char* name : {"", "ERR.txt", "err.txt ", "err", "bld.log.1", "xout.txt"})
        EXPECT_FALSE(ZevoPkg::clean_exact_file_name(name)) << name;
}

TEST(PkgClean, RefusalsAndOptions) {
    Scratch s;
    s.write("file.txt", "");
    // Would match in the scratch root, so finding it again at the end shows that none of the
    // refused calls removed anything.
    s.write("err.txt", "");
    const std::string root = s.root().string();
    // The path is normalised before it is judged, so "/tmp/../" is refused as "/". A -h anywhere
    // wins over the rest of the line, even with a path that does not exist.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"clean", "missing"}, 1, "", "[error] clean path does not exist: " + root + "/missing\n"},
        {{"clean", "file.txt"}, 1, "", "[error] clean path must be a directory: " + root + "/file.txt\n"},
        {{"clean", "/"}, 1, "", "[error] refusing to clean filesystem root: /\n"},
        {{"clean", "/tmp/../"}, 1, "", "[error] refusing to clean filesystem root: /\n"},
        {{"clean", "a", "b"}, 1, "", "[error] clean accepts at most one path\n"},
        {{"clean", "--json="}, 1, "", "[error] clean --json requires an output path\n"},
        {{"clean", "--json"}, 1, "", "[error] clean --json requires an output path\n"},
        {{"clean", "-n", "-h", "x"}, 0, "Usage: zevopkg clean [path] [--dry-run] [--json report.json]\n", ""},
    };
    for (const Case& c : cases) {
        const CommandResult got = run_pkg_command(s.root(), c.args);
        // Used as the label, so each row needs at least two words.
        EXPECT_EQ(got.status, c.status) << c.args[1];
        EXPECT_EQ(got.out, c.out) << c.args[1];
        EXPECT_EQ(got.err, c.err) << c.args[1];
    }
    EXPECT_TRUE(fs::exists(s.root() / "err.txt"));
}

// An entry that can no longer be removed as it was listed (a file that has
// become a folder with something in it) stops the removal there.
TEST(PkgClean, FirstFailedRemovalStops) {
    Scratch s;
    s.write("err.txt", "");
    s.write("out.txt", "");
    s.write("test_out.txt", "");
    const std::vector<ZevoPkg::CleanEntry> entries = ZevoPkg::discover_clean_entries(s.root());
    // Leaves the test if the count is wrong, since entries[0] is used at the end. The order
    // err.txt, out.txt, test_out.txt decides what has been removed when the failure comes.
    ASSERT_EQ(entries.size(), 3u);
    fs::remove(s.root() / "out.txt");
    // The entry was listed as a file, so it is removed as one, and that fails on a folder that is
    // not empty.
    s.write("out.txt/inner", "");
    std::size_t removed = 0;
    // The function returns a bool and run_in_process passes it on as the status. The 0 expected
    // below is therefore false, a failed removal, and not the success that 0 means for a command.
    const CommandResult r = pkg_test::run_in_process([&] { return ZevoPkg::remove_clean_entries(entries, removed); });
    EXPECT_EQ(r.status, 0);
    // Only err.txt was removed before the stop; the count is kept up to date even though the call
    // failed.
    EXPECT_EQ(removed, 1u);
    // Finding the text at position 0 checks the beginning only, because the reason after it comes
    // from the system.
    EXPECT_EQ(r.err.rfind("[error] failed to remove " + (s.root() / "out.txt").string() + ": ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(s.root() / "err.txt"));
    EXPECT_TRUE(fs::exists(s.root() / "test_out.txt"));

    // An entry already gone counts as removed.
    std::size_t again = 0;
    EXPECT_TRUE(ZevoPkg::remove_clean_entries({entries[0]}, again));
    EXPECT_EQ(again, 1u);
}

}  // namespace
