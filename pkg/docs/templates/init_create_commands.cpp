// zevopkg init [name] and zevopkg create <name>: a manifest and one source
// file, in the current folder or in a new package folder.
#include <filesystem>
#include <string>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/text.h"
#include "docs/default_manifest.h"
#include "docs/templates/scaffold.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

constexpr TemplateCommand kInit{"init", "Usage: zevopkg init [name] [--json report.json]",
                                "init accepts at most one package name and optional --json"};
constexpr TemplateCommand kCreate{"create", "Usage: zevopkg create <name> [--json report.json]",
                                  "create accepts one package name and optional --json"};

// With an empty root, as init passes it, the result is the relative path src/<name>.zevo.
fs::path main_source(const fs::path& root, const std::string& name) { return root / "src" / (name + ".zevo"); }

}  // namespace

// Works in the current folder, which may already hold sources, so unlike create it tests for the
// manifest and the main source separately.
int cmd_init(const Args& args) {
    TemplateOptions opt;
    if (const int status = read_template_options(args, kInit, opt); status >= 0) return status;
    // This comes before the first write, so an existing manifest is never overwritten and a
    // refused init leaves the folder untouched.
    if (path_entry_exists(kManifest)) {
        err("zevo.pkg.json already exists");
        return 1;
    }
    const std::string name = opt.name.empty() ? project_name_from_cwd() : normalize_name(opt.name);
    if (!write_template_file(kManifest, default_manifest(name))) return 1;
    fs::create_directories("src");
    const fs::path main = main_source({}, name);
    // A source file that is already there is the user's: it stays as it is.
    if (!path_entry_exists(main) && !write_template_file(main, "print(\"hello from " + name + "\")\n")) return 1;
    // The report names the main source even when it was there before and was left alone. Its root
    // is the full current path, while the file paths stay relative.
    if (!opt.report.empty()) {
        const bool written =
            write_scaffold_json_report(opt.report, "zevo.package.init.v1", name, fs::current_path(),
                                       {{kManifest, "manifest"}, {main, "main"}});
        // finish_scaffold_report gives 0 on success, not -1 like the option reader, hence the
        // different test. The closing OK line is reached with or without a report.
        if (const int status = finish_scaffold_report("init", opt.report, written); status != 0) return status;
    }
    ok("initialized package " + name);
    return 0;
}

int cmd_create(const Args& args) {
    TemplateOptions opt;
    if (const int status = read_template_options(args, kCreate, opt); status >= 0) return status;
    std::string name;
    // Anything already at the normalised name ends the command here, so the writes below start
    // from a path that was free.
    if (const int status = new_project_name(opt, "create requires a package name", name); status >= 0) return status;
    const fs::path root(name);
    // Creates the package folder and src in one call. It has to come first because the manifest is
    // written straight into the new folder.
    fs::create_directories(root / "src");
    const fs::path manifest = root / kManifest;
    const fs::path main = main_source(root, name);
    if (!write_template_file(manifest, default_manifest(name))) return 1;
    // For the name demo the source declares demo_hello, which prints "hello from demo".
    if (!write_template_file(main, "func " + name + "_hello do\n  print(\"hello from " + name + "\")\nend\n")) return 1;
    if (!opt.report.empty()) {
        const bool written = write_scaffold_json_report(opt.report, "zevo.package.create.v1", name, root,
                                                        {{manifest, "manifest"}, {main, "main"}});
        if (const int status = finish_scaffold_report("create", opt.report, written); status != 0) return status;
    }
    ok("created package skeleton " + name);
    return 0;
}

}  // namespace ZevoPkg
