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
#include "core/whole_files.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

const char* flag(bool b) { return b ? "true" : "false"; }

}  // namespace

// Builds the whole report in one string and writes it to standard output at the end. It is written
// for a failed graph too: "ok" is then false, and the packages that were found stand beside the
// "errors" list.
void write_dependency_graph_json(const fs::path& root, const DependencyGraph& graph) {
    const ProjectIdentity project = project_identity(read_all(root / kManifest), root);
    std::string out = "{\n  \"schema\": \"zevo.package.resolve.v1\",\n";
    // The std::string is needed because flag() returns a char pointer, and two char pointers
    // cannot be added.
    out += std::string("  \"ok\": ") + flag(graph.ok()) + ",\n";
    out += "  \"root\": {\"name\":" + json_quote(project.name) + ",\"version\":" + json_quote(project.version) +
           ",\"path\":" + json_quote(path_to_generic_utf8(root)) + "},\n";
    out += "  \"packages\": [";
    // The packages are walked without an index, so this flag decides whether a row needs a comma
    // before it.
    bool first = true;
    for (const auto& [name, p] : graph.packages) {
        out += first ? "\n    {\n" : ",\n    {\n";
        first = false;
        out += "      \"name\": " + json_quote(p.name) + ",\n";
        out += "      \"version\": " + json_quote(p.version) + ",\n";
        out += std::string("      \"resolved\": ") + flag(p.resolved()) + ",\n";
        out += "      \"constraint\": " + json_quote(p.constraint) + ",\n";
        out += "      \"source\": " + json_quote(p.source) + ",\n";
        out += std::string("      \"installed\": ") + flag(p.installed) + ",\n";
        out += std::string("      \"from_registry\": ") + flag(p.from_registry) + ",\n";
        out += std::string("      \"from_file\": ") + flag(p.from_file) + ",\n";
        out += "      \"requirements\": [";
        for (std::size_t i = 0; i < p.requirements.size(); ++i) {
            const DependencyRequirement& r = p.requirements[i];
            out += i ? ",\n        " : "\n        ";
            // An empty required_by is shown as "root" and an empty spec as "*", so a reader of the
            // report never meets a blank in either.
            out += "{\"required_by\":" + json_quote(r.required_by.empty() ? "root" : r.required_by) +
                   ",\"spec\":" + json_quote(r.spec.empty() ? "*" : r.spec) +
                   ",\"base\":" + json_quote(path_to_generic_utf8(r.base)) + "}";
        }
        // With no requirements the bracket closes on the same line, giving "[]"; otherwise it goes
        // on a line of its own.
        out += p.requirements.empty() ? "]\n" : "\n      ]\n";
        out += "    }";
    }
    out += graph.packages.empty() ? "],\n" : "\n  ],\n";
    out += "  \"errors\": [";
    for (std::size_t i = 0; i < graph.errors.size(); ++i) out += (i ? ",\n    " : "\n    ") + json_quote(graph.errors[i]);
    out += graph.errors.empty() ? "]\n" : "\n  ]\n";
    out += "}\n";
    std::cout << out;
}

// Returns 0 only for a clean graph, in both modes. In JSON mode the errors are in the report, so
// no error line is added here.
int run_resolve_command(bool json) {
    const fs::path root = fs::current_path();
    // This function prints no graph itself in text mode, so that text has to come from this call.
    // JSON mode passes false and writes its own report.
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
