#pragma once
// What the template commands (init, create, agent, embed) share: their
// option reading, checked file writes and the scaffold report.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands.h"

namespace ZevoPkg {

// The texts one template command answers with.
struct TemplateCommand {
    std::string_view word;         // "init"
    std::string_view usage;        // printed for --help and -h
    std::string_view second_name;  // a second non-empty name
};

struct TemplateOptions {
    std::string name;                   // as given; empty when none
    std::filesystem::path report;       // empty: no report
};

// Reads args[2] on. -1 to go on with `out` filled; otherwise the exit
// status after the usage line (0) or an error line (1).
int read_template_options(const Args& args, const TemplateCommand& command, TemplateOptions& out);

// The normalised name of a new project folder under the current one, into
// `name`: -1 to go on; 1 after the error line for a missing name or for
// anything already at that path.
int new_project_name(const TemplateOptions& options, std::string_view missing_name, std::string& name);

// Whether anything (a dangling link included) is at the path; a file-system
// error other than absence or a too-long name throws.
bool path_entry_exists(const std::filesystem::path& path);

// write_all, with a failure reported as "[error] failed to write <path>".
bool write_template_file(const std::filesystem::path& path, std::string_view text);

struct ScaffoldFile {
    std::filesystem::path path;
    std::string kind;  // "manifest", "main", ...
};

// The scaffold report: schema, passed, package, root, then the given path
// keys (each written as "<key>": "<path>"), file_count and files. True when
// the whole report was written.
struct ScaffoldPath {
    std::string key;
    std::filesystem::path path;
};
bool write_scaffold_report(const std::filesystem::path& report, std::string_view schema, std::string_view name,
                           const std::filesystem::path& root, const std::vector<ScaffoldPath>& paths,
                           const std::vector<ScaffoldFile>& files);

// The report of init and create: path keys manifest and main below root.
bool write_scaffold_json_report(const std::filesystem::path& report, std::string_view schema, std::string_view name,
                                const std::filesystem::path& root, const std::vector<ScaffoldFile>& files);

// "<word> report written: <path>" as an OK line, or the error line
// "failed to write <word> JSON report: <path>"; the exit status either way.
int finish_scaffold_report(std::string_view word, const std::filesystem::path& report, bool written);

}  // namespace ZevoPkg
