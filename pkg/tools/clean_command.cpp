// zevopkg clean: removes the known generated leftovers lying directly in one
// folder.
#include <algorithm>
#include <array>
#include <iostream>
#include <string>
#include <system_error>
#include <unordered_set>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "tools/clean.h"
#include "tools/source_options.h"
#include "tools/source_runs.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// The size must match the list: with fewer names than 14 the remaining elements would be empty
// views and an empty name would count as a match.
constexpr std::array<std::string_view, 14> kExactNames = {
    "build_output.txt", "build_log.txt",     "build_errors.txt",    "bld.log",
    "err.txt",          "out.txt",           "test_out.txt",        "jit_err.txt",
    "jit_errors.txt",   "jit_compile_err.txt", "link_errors.txt",   "main_obj_errors.txt",
    "diag_main_err.txt", "diag_main_out.txt"};

// The match table: the type test follows links, so a link to a folder is
// judged as a folder (its removal never does).
bool match_entry(const fs::directory_entry& entry, CleanEntry& out) {
    const std::string name = path_to_generic_utf8(entry.path().filename());
    std::error_code ec;
    const fs::file_status st = entry.status(ec);
    // An entry whose type cannot be read is left alone. A dangling link is not matched either,
    // being neither a folder nor a regular file.
    if (ec) return false;
    if (fs::is_directory(st)) {
        // The prefix alone decides for a folder. The log names below are for files only, so a
        // folder called out.txt is kept.
        if (!name.starts_with("zevo_walk_")) return false;
        out = {entry.path(), "directory", "temporary file_walk smoke output", true};
        return true;
    }
    if (!fs::is_regular_file(st)) return false;
    // Here prefix and ending must both fit: "zevo_world_log_7.jsonl" is matched,
    // "zevo_world_log_7.txt" is not.
    if (clean_exact_file_name(name))
        out = {entry.path(), "file", "generated build/test log", false};
    else if (name.starts_with("zevo_world_log_") && has_suffix(name, ".jsonl"))
        out = {entry.path(), "file", "world feature smoke log", false};
    else if (name.starts_with("zevo_world_tool_tmp") && has_suffix(name, ".txt"))
        out = {entry.path(), "file", "world feature tool temp file", false};
    else
        return false;
    return true;
}

// A link is removed as a link, whatever it points at: the tree behind a
// zevo_walk_ link to another folder is not this folder's to delete.
bool remove_entry(const CleanEntry& entry, std::error_code& ec) {
    // Unlike the status used for matching, this one describes the link itself, which is what lets
    // the branch below tell a linked folder from a real one.
    const fs::file_status own = fs::symlink_status(entry.path, ec);
    if (ec) {
        // Gone since it was listed: nothing left to remove.
        if (ec == std::errc::no_such_file_or_directory) ec.clear();
        return !ec;
    }
    if (entry.recursive && !fs::is_symlink(own))
        fs::remove_all(entry.path, ec);
    else
        fs::remove(entry.path, ec);
    // Judged by the error code and not by what the calls return: fs::remove gives false without an
    // error for a path that has just vanished, and that counts as removed.
    return !ec;
}

std::string item_path(const fs::path& target, const fs::path& path) {
    // With target /tmp/a, the entry /tmp/a/out.txt is reported as "out.txt". The full path is used
    // when no relative form exists.
    const fs::path rel = path.lexically_relative(target);
    return path_to_generic_utf8(rel.empty() ? path : rel);
}

std::string clean_report_json(const fs::path& target, const std::vector<CleanEntry>& entries, bool dry_run,
                              std::size_t removed) {
    std::string text = "{\n";
    text += report_member("schema", "\"zevo.package.clean.v1\"");
    // Can be fixed as true because run_clean returns before building the report when a removal
    // fails. For the same reason each item's "removed" depends only on dry_run.
    text += report_member("passed", "true");
    text += report_member("root", json_quote(path_to_generic_utf8(target)));
    text += report_member("dry_run", dry_run ? "true" : "false");
    text += report_member("matched", std::to_string(entries.size()));
    text += report_member("removed", std::to_string(removed));
    text += "  \"items\": [\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CleanEntry& e = entries[i];
        text += "    {\"path\":" + json_quote(item_path(target, e.path)) + ",\"kind\":" + json_quote(e.kind) +
                ",\"reason\":" + json_quote(e.reason) + ",\"removed\":" + (dry_run ? "false" : "true") + "}" +
                (i + 1 < entries.size() ? ",\n" : "\n");
    }
    text += "  ]\n}\n";
    return text;
}

int run_clean(const std::string& path_text, const std::string& report_path, bool dry_run) {
    std::error_code ec;
    fs::path target = fs::absolute(path_text.empty() ? fs::current_path() : fs::path(path_text), ec);
    if (ec) {
        err("failed to resolve clean path: " + ec.message());
        return 1;
    }
    // Must come before the root test below: "/tmp/.." is only recognised as "/" once it is
    // normalised. This works on the text alone and does not resolve links.
    target = target.lexically_normal();
    const std::string shown = path_to_generic_utf8(target);
    if (!fs::exists(target, ec)) {
        err("clean path does not exist: " + shown);
        return 1;
    }
    if (!fs::is_directory(target, ec)) {
        err("clean path must be a directory: " + shown);
        return 1;
    }
    if (target == target.root_path()) {
        err("refusing to clean filesystem root: " + shown);
        return 1;
    }

    // The list is complete before anything is deleted, and a dry run uses the same list, so it
    // shows what a real run would pick from the same folder.
    const std::vector<CleanEntry> entries = discover_clean_entries(target);
    std::size_t removed = 0;
    if (!dry_run && !remove_clean_entries(entries, removed)) return 1;
    if (!report_path.empty()) {
        // Written after listing and removal, so a report placed in the cleaned folder under a
        // matching name, such as out.txt, survives this run. A later run would match it.
        if (!try_write_all(report_path, clean_report_json(target, entries, dry_run, removed))) {
            err("failed to write clean JSON report: " + path_to_generic_utf8(report_path));
            return 1;
        }
        ok("clean report written: " + path_to_generic_utf8(report_path));
    }
    if (dry_run)
        ok("clean would remove " + std::to_string(entries.size()) + " item(s)");
    else
        ok("clean removed " + std::to_string(removed) + " item(s)");
    return 0;
}

}  // namespace

bool clean_exact_file_name(std::string_view name) {
    // Built on the first call. The views point at string literals, so they stay valid for the life
    // of the program.
    static const std::unordered_set<std::string_view> names(kExactNames.begin(), kExactNames.end());
    return names.count(name) > 0;
}

// `removed` is added to, not reset, so the caller must start it at 0. After a failure it holds the
// number of entries that went before the one that failed.
bool remove_clean_entries(const std::vector<CleanEntry>& entries, std::size_t& removed) {
    for (const CleanEntry& entry : entries) {
        std::error_code ec;
        if (!remove_entry(entry, ec)) {
            err("failed to remove " + path_to_generic_utf8(entry.path) + ": " + ec.message());
            return false;
        }
        ++removed;
    }
    return true;
}

std::vector<CleanEntry> discover_clean_entries(const fs::path& dir) {
    std::vector<CleanEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return entries;
    for (const fs::directory_entry& entry : it) {
        // A fresh match each round, since a matched one is moved into the list.
        CleanEntry match;
        if (match_entry(entry, match)) entries.push_back(std::move(match));
    }
    // Folder iteration has no promised order; sorting makes removal and report follow the same
    // order from run to run.
    std::sort(entries.begin(), entries.end(), [](const CleanEntry& a, const CleanEntry& b) {
        return path_to_generic_utf8(a.path) < path_to_generic_utf8(b.path);
    });
    return entries;
}

int cmd_clean(const Args& args) {
    static constexpr SourceToolCommand kClean = {"Usage: zevopkg clean [path] [--dry-run] [--json report.json]",
                                                 "clean --json requires an output path",
                                                 "clean accepts at most one path"};
    bool dry_run = false;
    SourceToolOptions options;
    // Both spellings store true in the same variable; without either, dry_run stays false and the
    // entries are really deleted.
    const int early = read_source_tool_options(args, kClean, {{"--dry-run", true}, {"-n", true}}, dry_run, options);
    return early >= 0 ? early : run_clean(options.path, options.report, dry_run);
}

}  // namespace ZevoPkg
