// `zevopkg remove <name> [--json report.json]`: deletes the package's store
// folder, then its entries in the root manifest's dependencies.
#include <filesystem>
#include <string>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/dependency_specs.h"
#include "core/file_names.h"
#include "core/folder_names.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/one_word_options.h"
#include "core/package_store.h"
#include "core/store_staging.h"
#include "core/text.h"
#include "core/whole_files.h"

namespace ZevoPkg {

namespace {

// Deletes one package from the store and drops it from the root manifest, with an optional JSON
// report. cmd_remove normalizes and checks the name, notes whether the manifest declares it,
// deletes the folder, edits the manifest and only then reports. The count of removed entries
// drives both the report's installed field and the closing message. Each failing step returns 1 at
// once and leaves the earlier steps done.
std::string remove_report(const std::string& name, const std::filesystem::path& folder, std::uintmax_t removed,
                          bool declared) {
    std::string out = "{\n";
    out += "  \"schema\": \"zevo.package.remove.v1\",\n";
    out += "  \"package\": \"" + json_escape(name) + "\",\n";
    out += "  \"passed\": true,\n";
    out += "  \"path\": \"" + json_escape(path_to_generic_utf8(folder)) + "\",\n";
    // Tells whether the package was there before this run, judged by whether anything was deleted.
    out += std::string("  \"installed\": ") + (removed > 0 ? "true" : "false") + ",\n";
    out += "  \"removed_entries\": " + std::to_string(removed) + ",\n";
    out += std::string("  \"dependency_removed\": ") + (declared ? "true" : "false") + "\n";
    out += "}\n";
    return out;
}

}  // namespace

int cmd_remove(const Args& args) {
    static constexpr OneWordCommand kCommand = {"Usage: zevopkg remove <name> [--json report.json]",
                                                "remove --json requires an output path",
                                                "remove accepts one package name and optional --json"};
    OneWordOptions options;
    const int early = read_one_word_options(args, kCommand, options);
    if (early >= 0) return early;
    if (!options.has_word) {
        err("remove requires a package name");
        return 1;
    }
    const std::string name = normalize_name(options.word);
    // The normalized name is the one checked, because package_dir turns that form into the folder
    // to be deleted.
    if (!is_plain_folder_name(name)) {
        err("refusing to remove '" + options.word + "': a package name is one plain folder name");
        return 1;
    }
    const std::filesystem::path folder = package_dir(name);

    // This has to be read before the manifest is edited below, since afterwards the entry is gone
    // and the report would say that no dependency was removed.
    bool declared = false;
    for (const DependencySpec& dep : manifest_dependency_specs(read_all(kManifest)))
        declared = declared || dep.name == name;

    // Renamed aside before it is deleted: a stopped remove leaves the
    // package whole or gone, never half deleted.
    std::uintmax_t removed = 0;
    std::string why;
    if (!remove_folder_whole(folder, removed, why)) {
        err("remove failed: " + why);
        return 1;
    }

    std::string manifest = read_all(kManifest);
    // The edit is made in the string, and the file is rewritten only if the call reports a change.
    // If that write fails the folder is already gone while the entry remains; a second run can
    // still drop the entry, as a missing folder does not stop the command.
    if (!manifest.empty() && remove_dependency_entries(manifest, name) && !write_all(kManifest, manifest)) {
        err("remove failed to update " + path_to_generic_utf8(kManifest));
        return 1;
    }

    if (!options.report.empty()) {
        if (!write_all(options.report, remove_report(name, folder, removed, declared))) {
            err("failed to write remove JSON report: " + path_to_generic_utf8(options.report));
            return 1;
        }
        ok("remove report written: " + path_to_generic_utf8(options.report));
    }
    if (removed > 0) {
        ok("removed " + name);
    } else {
        // Nothing to delete is not an error: the command still returns 0, and a leftover manifest
        // entry has been dropped by now.
        info(options.word + " was not installed");
    }
    return 0;
}

}  // namespace ZevoPkg
