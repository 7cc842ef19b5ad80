// `zevopkg resolve [--json]`: the dependency graph as text or as a report.
#include <filesystem>
#include <iostream>
#include <string>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/dependency_graph.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/report_rows.h"
#include "core/whole_files.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

// The report is built as one string and printed with a single write at the end, and the errors
// array goes out even when resolution failed. Values placed in the rows are already JSON text:
// strings go through json_quote, flags through json_bool, and the requirements array is spliced in
// as it stands.
void write_dependency_graph_json(const fs::path& root, const DependencyGraph& graph) {
    const ProjectIdentity project = project_identity(read_all(root / kManifest), root);
    std::string out = "{\n  \"schema\": \"zevo.package.resolve.v1\",\n";
    out += "  \"ok\": " + json_bool(graph.ok()) + ",\n";
    out += "  \"root\": {\"name\":" + json_quote(project.name) + ",\"version\":" + json_quote(project.version) +
           ",\"path\":" + json_quote(path_to_generic_utf8(root)) + "},\n";
    std::vector<JsonMembers> members;
    for (const auto& [name, p] : graph.packages) {
        std::string requirements = "[";
        for (std::size_t i = 0; i < p.requirements.size(); ++i) {
            const DependencyRequirement& r = p.requirements[i];
            // The separator goes before each item, so no trailing comma can arise: item 0 gets
            // only the line break, later items get a comma first.
            requirements += i ? ",\n        " : "\n        ";
            // An empty required_by is written as "root" and an empty spec as "*", so readers of
            // the report meet neither as an empty string.
            requirements += "{\"required_by\":" + json_quote(r.required_by.empty() ? "root" : r.required_by) +
                            ",\"spec\":" + json_quote(r.spec.empty() ? "*" : r.spec) +
                            ",\"base\":" + json_quote(path_to_generic_utf8(r.base)) + "}";
        }
        // With no requirements the array closes on the same line as "[]"; otherwise the bracket
        // goes on its own line under the items.
        requirements += p.requirements.empty() ? "]" : "\n      ]";
        members.push_back({{"name", json_quote(p.name)},
                           {"version", json_quote(p.version)},
                           {"resolved", json_bool(p.resolved())},
                           {"constraint", json_quote(p.constraint)},
                           {"source", json_quote(p.source)},
                           {"installed", json_bool(p.installed)},
                           {"from_registry", json_bool(p.from_registry)},
                           {"from_file", json_bool(p.from_file)},
                           {"requirements", std::move(requirements)}});
    }
    out += "  \"packages\": " + report_rows_array(members) + ",\n";
    out += "  \"errors\": " + report_strings_array(graph.errors) + "\n";
    out += "}\n";
    std::cout << out;
}

// Exit code 0 means the graph resolved, in both modes. In JSON mode the failure details are in the
// document's "errors" and no error line is added here; in text mode this function prints only the
// failure line, so any listing comes from the resolve call.
int run_resolve_command(bool json) {
    const fs::path root = fs::current_path();
    const DependencyGraph graph = resolve_dependency_graph(root, !json);
    if (json) {
        write_dependency_graph_json(root, graph);
        return graph.ok() ? 0 : 1;
    }
    if (graph.ok()) return 0;
    err("dependency resolution failed");
    return 1;
}

}  // namespace ZevoPkg
