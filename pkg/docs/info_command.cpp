// zevopkg info <name> [--json]: an installed package, a stdlib source, a
// built-in module or, last, the registry's answer for the name.
#include <filesystem>
#include <iostream>
#include <string>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/dependency_specs.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/name_flag_options.h"
#include "core/package_store.h"
#include "core/whole_files.h"
#include "docs/builtin_modules.h"
#include "docs/package_info.h"
#include "registry/http_transport.h"
#include "registry/registry_location.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Function lines of a report; whether any was printed.
bool print_functions(const std::vector<PackageInfoSymbol>& symbols) {
    bool any = false;
    for (const PackageInfoSymbol& s : symbols) {
        if (s.kind != "function") continue;
        std::cout << "  " << s.name << "  (" << s.source << ")\n";
        any = true;
    }
    return any;
}

// A path that is no directory comes back as the single entry, whatever its extension. A directory
// is walked with its subfolders for .zevo files in the order the iterator yields them, which the
// standard leaves unspecified, so symbols of different files may be ordered differently on another
// file system.
std::vector<fs::path> info_source_files(const fs::path& path) {
    if (!fs::is_directory(path)) return {path};
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(path)) {
        if (e.path().extension() == ".zevo") files.push_back(e.path());
    }
    return files;
}

// The text form prints its heading straight away and then the functions. The JSON form holds
// everything back until the report is filled, because any line printed earlier would end up in
// front of the document on standard output.
int local_report(const std::string& query, const PackageRef& ref, const std::string& source, const fs::path& path,
                 const std::string& version, bool json) {
    const std::string shown_path = path_to_generic_utf8(path);
    // rfind with position 0 is a prefix test. run_info_command puts "builtin:" in front of a
    // canonical module name that has no file behind it, so in that case the symbols are taken by
    // name and the path is never opened.
    const bool builtin = shown_path.rfind("builtin:", 0) == 0 && is_builtin_stdlib_module_name(ref.name);
    if (!json) {
        std::cout << ref.name << " (" << source << ")\n";
        if (source == "package") {
            const std::string manifest = read_all(path / kManifest);
            if (!manifest.empty()) std::cout << manifest << '\n';
        }
    }
    PackageInfoReport r;
    r.symbols = builtin ? builtin_stdlib_module_symbols(ref.name) : collect_local_info_symbols(info_source_files(path));
    if (!json) {
        std::cout << "Functions\n";
        print_functions(r.symbols);
        return 0;
    }
    r.query = query;
    r.source = source;
    // A built-in module is reported under its canonical name, a stdlib file or an installed
    // package under the parsed name. The query field keeps the argument as it was typed.
    r.package = source == "stdlib" && builtin ? canonical_stdlib_module(ref.name) : ref.name;
    r.version = version;
    r.path = shown_path;
    std::cout << package_info_json(r);
    return 0;
}

// Both ways of finding nothing, no registry URL and an empty answer, end with status 1 and an
// error line. The first of them returns before any request is made.
int registry_report(const PackageRef& ref, bool json) {
    const std::string base = registry_url();
    if (base.empty()) {
        err("package not found: " + ref.name);
        return 1;
    }
    const std::string requested = ref.version.empty() ? "latest" : ref.version;
    const std::string answer = http_get_text(base + "/api/package/" + ref.name + "/" + requested);
    const std::string shown = ref.version.empty() ? ref.name : ref.name + "@" + ref.version;
    if (answer.empty()) {
        err("package not found locally or in registry: " + shown);
        return 1;
    }
    // The requested version doubles as the default, so an answer without a version field is shown
    // as demo@latest when none was asked for.
    PackageInfoReport r = read_registry_package_answer(answer, ref.name, requested);
    if (json) {
        r.query = shown;
        std::cout << package_info_json(r);
        return 0;
    }
    std::cout << r.package << "@" << r.version << " (registry)\n";
    if (!r.owner.empty()) std::cout << "owner: " << r.owner << '\n';
    if (!r.bundle.empty()) std::cout << "bundle: " << r.bundle << '\n';
    // The heading depends on either figure being there, which keeps a bare "Benchmark" line out of
    // the output.
    if (!r.speedup.empty() || !r.faster.empty()) {
        std::cout << "Benchmark\n";
        if (!r.speedup.empty()) std::cout << "  JIT speedup: " << r.speedup << "x\n";
        if (!r.faster.empty()) std::cout << "  Zevo faster than Python: " << r.faster << "x\n";
    }
    if (r.audit_present) {
        std::cout << "Security Audit\n";
        if (!r.audit_passed.empty()) std::cout << "  passed: " << r.audit_passed << '\n';
        if (!r.finding_count.empty()) std::cout << "  findings: " << r.finding_count << '\n';
    }
    std::cout << "Functions\n";
    if (!print_functions(r.symbols)) std::cout << "  <none reported>\n";
    return 0;
}

}  // namespace

// The order of the lookups is the precedence: an installed package hides a stdlib source of the
// same name, a stdlib source hides a built-in module, and the registry is asked when none of the
// three matched.
int run_info_command(const std::string& name, bool json) {
    if (name.empty()) {
        err("info requires a package name");
        return 1;
    }
    const PackageRef ref = parse_package_ref(name);
    const fs::path package = package_dir(ref.name);
    // symlink_status does not follow the link, so a package entry that is a dangling link still
    // counts as installed and ends the search here.
    if (fs::exists(fs::symlink_status(package))) {
        return local_report(name, ref, "package", package, manifest_field(read_all(package / kManifest), "version", ""),
                            json);
    }
    const fs::path stdlib_file = kStdlib / (ref.name + ".zevo");
    if (fs::exists(fs::symlink_status(stdlib_file))) return local_report(name, ref, "stdlib", stdlib_file, "", json);
    if (is_builtin_stdlib_module_name(ref.name))
        return local_report(name, ref, "stdlib", "builtin:" + canonical_stdlib_module(ref.name), "", json);
    return registry_report(ref, json);
}

int cmd_info(const Args& args) {
    std::string name;
    bool json = false;
    // A status of 0 or more is final and becomes the exit status; a negative one means name and
    // json are ready to use.
    if (const int status = read_name_flag_options(
            args, {"Usage: zevopkg info <name> [--json]", "info accepts one package name and optional --json"}, name, json);
        status >= 0)
        return status;
    return run_info_command(name, json);
}

}  // namespace ZevoPkg
