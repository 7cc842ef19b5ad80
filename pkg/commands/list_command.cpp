// `zevopkg list [--json]`: the rows of collect_package_list_entries and the
// root manifest's dependencies, as text or as a JSON document.
#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <tuple>

#include "commands/package_list.h"
#include "core/commands.h"
#include "core/dependency_specs.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/store_staging.h"
#include "core/whole_files.h"
#include "docs/builtin_modules.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

// Gathers what a project can use from three places, the local library folder, the built-in module
// table and the package store, and prints it. run_list_command collects the rows first and reads
// the dependencies from the root manifest, then hands both to list_json or builds the text itself.
// Neither output form changes the rows, so both show the same sorted order. Nothing is written to
// disk, and a folder that does not exist simply adds no rows.
std::vector<PackageListEntry> collect_package_list_entries() {
    std::vector<PackageListEntry> rows;
    std::set<std::string> local;
    if (fs::exists(kStdlib)) {
        for (const fs::directory_entry& e : fs::directory_iterator(kStdlib)) {
            if (e.path().extension() != ".zevo") continue;
            rows.push_back({e.path().stem().string(), "stdlib", "", e.path()});
            // The stems seen here keep a built-in module from being listed twice: with a local
            // math.zevo, a built-in module named math is skipped below and the row keeps the local
            // path.
            local.insert(rows.back().name);
        }
    }
    for (std::string_view module : kBuiltinStdlibModules) {
        if (!local.count(std::string(module)))
            rows.push_back({std::string(module), "stdlib", "", "builtin:" + std::string(module)});
    }
    if (fs::exists(kPackages)) {
        for (const fs::directory_entry& e : fs::directory_iterator(kPackages)) {
            if (is_staging_name(e.path())) continue;  // a stopped command's leftover, not a package
            if (e.is_directory()) {
                // A folder counts as a package even when its manifest names no version; the
                // version is then empty and the text output leaves out the "@".
                rows.push_back({e.path().filename().string(), "package",
                                manifest_field(read_all(e.path() / kManifest), "version", ""), e.path()});
            } else if (e.path().extension() == ".zevo") {
                rows.push_back({e.path().stem().string(), "package-file", "", e.path()});
            }
        }
    }
    // Directory iteration has no fixed order, so this sort is what makes the output repeatable. By
    // bytes the kinds come out as package, package-file, stdlib.
    std::sort(rows.begin(), rows.end(), [](const PackageListEntry& a, const PackageListEntry& b) {
        return std::tie(a.kind, a.name) < std::tie(b.kind, b.name);
    });
    return rows;
}

namespace {

// The write callback returns one item as finished JSON text. No items give an opening and a
// closing bracket with only white space between, which is still valid JSON.
template <class Item, class Write>
std::string json_array(const std::vector<Item>& items, Write write) {
    std::string out = "[\n";
    for (std::size_t i = 0; i < items.size(); ++i) out += "    " + write(items[i]) + (i + 1 < items.size() ? ",\n" : "\n");
    return out + "  ]";
}

std::string quoted(const std::string& s) { return "\"" + json_escape(s) + "\""; }

std::string list_json(const std::vector<PackageListEntry>& rows, const std::vector<DependencySpec>& deps) {
    std::size_t counts[3] = {0, 0, 0};
    // The last slot takes every kind that is neither stdlib nor package, so a new kind would be
    // counted as a package file until it gets a slot of its own.
    for (const PackageListEntry& r : rows) ++counts[r.kind == "stdlib" ? 0 : r.kind == "package" ? 1 : 2];
    std::string out = "{\n";
    out += "  \"schema\": \"zevo.package.list.v1\",\n";
    out += "  \"passed\": true,\n";
    out += "  \"cwd\": " + quoted(path_to_generic_utf8(fs::current_path())) + ",\n";
    out += "  \"stdlib_count\": " + std::to_string(counts[0]) + ",\n";
    out += "  \"package_count\": " + std::to_string(counts[1]) + ",\n";
    out += "  \"package_file_count\": " + std::to_string(counts[2]) + ",\n";
    out += "  \"dependency_count\": " + std::to_string(deps.size()) + ",\n";
    out += "  \"entries\": " + json_array(rows, [](const PackageListEntry& r) {
               return "{\"name\":" + quoted(r.name) + ",\"kind\":" + quoted(r.kind) + ",\"version\":" +
                      quoted(r.version) + ",\"path\":" + quoted(path_to_generic_utf8(r.path)) + "}";
           }) + ",\n";
    out += "  \"dependencies\": " + json_array(deps, [](const DependencySpec& d) {
               return "{\"name\":" + quoted(d.name) + ",\"spec\":" + quoted(d.spec) + "}";
           }) + "\n";
    return out + "}\n";
}

}  // namespace

int run_list_command(bool json) {
    const std::vector<PackageListEntry> rows = collect_package_list_entries();
    const std::vector<DependencySpec> deps = manifest_dependency_specs(read_all(kManifest));
    if (json) {
        std::cout << list_json(rows, deps);
        return 0;
    }
    std::string out = "Installed packages\n";
    for (const PackageListEntry& r : rows)
        out += "  " + r.name + "  " + r.kind + (r.version.empty() ? "" : "@" + r.version) + "\n";
    if (!deps.empty()) {
        out += "\nManifest dependencies\n";
        for (const DependencySpec& d : deps) out += "  " + d.name + "  " + d.spec + "\n";
    }
    std::cout << out;
    return 0;
}

}  // namespace ZevoPkg
