// `zevopkg why <name> [--json]`: every chain of dependencies that leads from
// the project to one package, found depth first in manifest order.
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/resolved_project.h"
#include "core/text.h"

namespace ZevoPkg {

namespace {

// One step of a chain. The first node of each path is the project itself, and both printers leave
// out its spec and source.
struct WhyNode {
    std::string name;
    std::string version;
    std::string spec;  // as the parent declared it; empty for the project
    std::string source;
};

using WhyPath = std::vector<WhyNode>;
using Ancestors = std::set<std::string>;


// `path` and `ancestors` are shared by the whole recursion, so each call must leave both as it
// found them. `found` receives a full copy of the path at each hit.
void collect_dependency_why_paths(const DependencySpec& spec, const DependencyGraph& graph, const std::string& target,
                                  WhyPath& path, std::vector<WhyPath>& found, Ancestors& ancestors) {
    const ResolvedDependency* entry = graph.resolved(spec.name);
    // A dependency that the graph does not resolve is a dead end and adds no path.
    if (!entry) return;
    path.push_back({entry->name, entry->version, spec.spec.empty() ? "*" : spec.spec, entry->source});
    const std::string label = package_label(entry->name, entry->version);
    // A chain stops at the target, so the target's own dependencies are not walked from here.
    if (entry->name == target) {
        found.push_back(path);
    } else if (!ancestors.count(label)) {
        // Only packages on the current chain are marked, which ends cycles: with a -> b -> a, the
        // second a is compared with the target, but its children are not walked again.
        ancestors.insert(label);
        for (const DependencySpec& child : manifest_dependency_specs(selected_dependency_manifest(*entry)))
            collect_dependency_why_paths(child, graph, target, path, found, ancestors);
        // Unmarking lets another branch pass through the same package. If a and b both need c and
        // c needs the target, both chains are reported.
        ancestors.erase(label);
    }
    path.pop_back();
}

void print_why_text(const ProjectIdentity& root, const std::string& target, const ResolvedDependency* entry,
                    const std::vector<WhyPath>& paths) {
    std::string out = "Dependency reason\nroot: " + root.name + "@" + root.version + "\n";
    // The entry is null when no chain was found, so there is no version to show.
    if (!entry) {
        std::cout << out << target << " is not in the resolved dependency graph\n";
        return;
    }
    out += "package: " + target + "@" + entry->version + "\n";
    for (std::size_t p = 0; p < paths.size(); ++p) {
        out += "Path " + std::to_string(p + 1) + "\n";
        for (std::size_t n = 0; n < paths[p].size(); ++n) {
            const WhyNode& node = paths[p][n];
            out += n ? "  -> " : "  ";
            out += node.name + "@" + node.version;
            if (n) {
                out += "  spec=" + node.spec;
                if (!node.source.empty()) out += "  source=" + node.source;
            }
            out += "\n";
        }
    }
    std::cout << out;
}

void print_why_json(const ProjectIdentity& root, const std::string& target, const ResolvedDependency* entry,
                    const std::vector<WhyPath>& paths) {
    // "passed" and "found" carry the same value: whether at least one chain leads to the package.
    const char* found = entry ? "true" : "false";
    std::string out = "{\n  \"schema\": \"zevo.package.why.v1\",\n  \"version\": 1,\n";
    out += std::string("  \"passed\": ") + found + ",\n";
    out += "  \"root\": {\"name\":" + json_quote(root.name) + ",\"version\":" + json_quote(root.version) + "},\n";
    out += "  \"package\": {\"name\":" + json_quote(target) + ",\"found\": " + found;
    if (entry) out += ",\"version\":" + json_quote(entry->version);
    out += "},\n  \"paths\": [\n";
    for (std::size_t p = 0; p < paths.size(); ++p) {
        out += "    [\n";
        for (std::size_t n = 0; n < paths[p].size(); ++n) {
            const WhyNode& node = paths[p][n];
            out += "      {\"name\":" + json_quote(node.name) + ",\"version\":" + json_quote(node.version);
            // Unlike the text form, an empty source is still written, so each node after the first
            // has the same keys.
            if (n) out += ",\"spec\":" + json_quote(node.spec) + ",\"source\":" + json_quote(node.source);
            // JSON allows no comma after the last element, so the last node, and below it the last
            // path, goes without one.
            out += n + 1 < paths[p].size() ? "},\n" : "}\n";
        }
        out += p + 1 < paths.size() ? "    ],\n" : "    ]\n";
    }
    out += "  ]\n}\n";
    std::cout << out;
}

}  // namespace

int run_why_command(const std::string& name, bool json) {
    ResolvedProject project;
    const int failed = resolve_current_project(project);
    // Zero or more is an exit code to hand back at once; a negative value means the project was
    // resolved and the command goes on.
    if (failed >= 0) return failed;
    const ProjectIdentity& root = project.identity;

    std::vector<WhyPath> paths;
    for (const DependencySpec& spec : project.dependencies) {
        // Each direct dependency starts with a fresh path and ancestor set, while `paths` collects
        // across all of them, so chains come out in the order of project.dependencies.
        WhyPath path{{root.name, root.version, "", path_to_generic_utf8(std::filesystem::current_path())}};
        Ancestors ancestors;
        collect_dependency_why_paths(spec, project.graph, name, path, paths, ancestors);
    }
    // The graph is asked only when a chain was found. A package that the graph knows but no chain
    // reaches is therefore reported as not found, with exit code 1.
    const ResolvedDependency* entry = paths.empty() ? nullptr : project.graph.resolved(name);
    if (json) {
        print_why_json(root, name, entry, paths);
    } else {
        print_why_text(root, name, entry, paths);
    }
    return entry ? 0 : 1;
}

}  // namespace ZevoPkg
