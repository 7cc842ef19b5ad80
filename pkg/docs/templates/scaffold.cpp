/*
 * Carries the steps the template commands share, from arguments to the final report line. Options
 * are read first, then the new folder's name is checked, files are written, and a report is
 * composed and announced if one was asked for. Two return conventions meet here: the option and
 * name steps give -1 to go on, while finish_scaffold_report gives 0 for success. Callers must test
 * each accordingly.
 */
#include "docs/templates/scaffold.h"

#include <iostream>
#include <system_error>

#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/one_word_options.h"
#include "core/text.h"
#include "core/whole_files.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

// Arguments are handled left to right and the first one that settles the outcome wins: "create
// demo --help" prints the usage and gives 0, but "create a b --help" fails on b before help is
// seen. When --json is repeated, the last path stands.
int read_template_options(const Args& args, const TemplateCommand& command, TemplateOptions& out) {
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string report;
        bool missing = false;
        if (take_json_option(args, i, report, missing)) {
            if (missing) {
                err(std::string(command.word) + " --json requires an output path");
                return 1;
            }
            out.report = fs::path(report);
        } else if (a == "--help" || a == "-h") {
            std::cout << command.usage << '\n';
            return 0;
        } else if (!a.empty()) {
            // An empty out.name means no name so far, so the caller must pass in fresh options.
            if (!out.name.empty()) {
                err(command.second_name);
                return 1;
            }
            out.name = a;
        }
    }
    return -1;
}

bool path_entry_exists(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    // The type is tested before ec because an absent path can also set an error code, and absence
    // must not throw.
    if (st.type() == fs::file_type::not_found) return false;
    // Nothing can be at a name longer than the system allows; the write
    // that follows reports it.
    if (ec == std::errc::filename_too_long) return false;
    // With another error, such as denied access, nobody knows whether the path is free, so it is
    // not reported as absent.
    if (ec) throw fs::filesystem_error("symlink_status", path, ec);
    return true;
}

int new_project_name(const TemplateOptions& options, std::string_view missing_name, std::string& name) {
    if (options.name.empty()) {
        err(missing_name);
        return 1;
    }
    // The check runs on the normalised name, since that is the folder to be created. name is
    // already set when the function returns 1 for an existing path.
    name = normalize_name(options.name);
    if (path_entry_exists(name)) {
        err(name + " already exists");
        return 1;
    }
    return -1;
}

bool write_template_file(const fs::path& path, std::string_view text) {
    if (write_all(path, text)) return true;
    err("failed to write " + path_to_generic_utf8(path));
    return false;
}

bool write_scaffold_report(const fs::path& report, std::string_view schema, std::string_view name,
                           const fs::path& root, const std::vector<ScaffoldPath>& paths,
                           const std::vector<ScaffoldFile>& files) {
    // The whole document is built in memory and handed to one write_all call, whose result is the
    // return value.
    std::string text = "{\n";
    text += "  \"schema\": " + json_quote(schema) + ",\n";
    text += "  \"passed\": true,\n";
    text += "  \"package\": " + json_quote(name) + ",\n";
    text += "  \"root\": " + json_quote(path_to_generic_utf8(root)) + ",\n";
    // Each path line can end in a comma because file_count follows in any case, even when paths is
    // empty.
    for (const ScaffoldPath& p : paths) text += "  " + json_quote(p.key) + ": " + json_quote(path_to_generic_utf8(p.path)) + ",\n";
    text += "  \"file_count\": " + std::to_string(files.size()) + ",\n";
    text += "  \"files\": [\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        text += "    {\"path\":" + json_quote(path_to_generic_utf8(files[i].path)) + ",\"kind\":" + json_quote(files[i].kind) +
                "}" + (i + 1 < files.size() ? ",\n" : "\n");
    }
    text += "  ]\n}\n";
    return write_all(report, text);
}

// The main path is rebuilt from root and name, so it must keep the src/<name>.zevo form that init
// and create use for the file they write.
bool write_scaffold_json_report(const fs::path& report, std::string_view schema, std::string_view name,
                                const fs::path& root, const std::vector<ScaffoldFile>& files) {
    return write_scaffold_report(report, schema, name, root,
                                 {{"manifest", root / kManifest}, {"main", root / "src" / (std::string(name) + ".zevo")}},
                                 files);
}

// Takes the writer's result instead of writing itself, so the exit status and its message are
// decided in one place.
int finish_scaffold_report(std::string_view word, const fs::path& report, bool written) {
    if (!written) {
        err("failed to write " + std::string(word) + " JSON report: " + path_to_generic_utf8(report));
        return 1;
    }
    ok(std::string(word) + " report written: " + path_to_generic_utf8(report));
    return 0;
}

}  // namespace ZevoPkg
