// zevopkg index: rebuilds the local registry's index.json, with an optional
// JSON report of what it now lists.
#include <iostream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/whole_files.h"
#include "registry/registry_index.h"
#include "registry/registry_location.h"
#include "registry/registry_lock.h"

namespace ZevoPkg {

// Options are read before the lock is taken, so "--help" and usage errors never touch the
// registry. The index is then written and read back from disk, and the report rows come from what
// the file holds. Gives 0 on success and on help, 1 after each printed error.
int cmd_registry_index(const Args& args) {
    std::string report;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--json" || word.rfind("--json=", 0) == 0) {
            // The two-word form consumes the next word whatever it is, so "--json --help" takes
            // "--help" as the path. A last-word "--json" and a bare "--json=" (nothing after its 7
            // characters) both leave the path empty and end in the error below.
            report = word == "--json" ? (i + 1 < args.size() ? args[++i] : "") : word.substr(7);
            if (report.empty()) {
                err("index --json requires an output path");
                return 1;
            }
        } else if (word == "--help" || word == "-h") {
            std::cout << "Usage: zevopkg index [--json report.json]\n";
            return 0;
        } else {
            err("index accepts only optional --json");
            return 1;
        }
    }
    // Declared at function scope so that the object lives through the write, the read-back and the
    // report.
    RegistryLock lock;
    if (std::string why; !lock.acquire(registry_root(), why)) {
        err(why);
        return 1;
    }
    if (write_registry_index() != 0) {
        err("failed to write registry/index.json");
        return 1;
    }
    const std::filesystem::path root = registry_root();
    const std::filesystem::path index = root / "index.json";
    const std::vector<RegistryPackage> packages = parse_registry_packages(read_all(index));
    if (!report.empty()) {
        std::size_t yanked = 0;
        std::string rows;
        for (std::size_t i = 0; i < packages.size(); ++i) {
            const RegistryPackage& p = packages[i];
            yanked += p.yanked ? 1 : 0;
            // Only the last row goes without a comma: with two packages, i = 0 ends in ",\n" and i
            // = 1 in "\n".
            rows += "    {\"name\":" + json_quote(p.name) + ",\"version\":" + json_quote(p.version) +
                    ",\"bundle\":" + json_quote(p.bundle) + ",\"hash\":" + json_quote(p.hash) +
                    ",\"yanked\":" + (p.yanked ? "true" : "false") + "}" + (i + 1 < packages.size() ? ",\n" : "\n");
        }
        const std::string document = "{\n  \"schema\": \"zevo.registry.index.v1\",\n  \"passed\": true,\n"
                                     "  \"registry\": " + json_quote(path_to_generic_utf8(root)) +
                                     ",\n  \"index\": " + json_quote(path_to_generic_utf8(index)) +
                                     ",\n  \"package_count\": " + std::to_string(packages.size()) +
                                     ",\n  \"yanked_count\": " + std::to_string(yanked) + ",\n  \"packages\": [\n" +
                                     rows + "  ]\n}\n";
        // The index is already on disk by now, so a 1 from here means only that the report is
        // missing.
        if (!try_write_all(report, document)) {
            err("failed to write index JSON report: " + path_to_generic_utf8(report));
            return 1;
        }
        ok("index report written: " + path_to_generic_utf8(report));
    }
    ok("wrote " + path_to_generic_utf8(index));
    return 0;
}

}  // namespace ZevoPkg
