// `zevopkg why <name> [--json]`: every chain of dependencies that leads from
// the project to one package, found depth first in manifest order.
#include <iostream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/dependency_walk.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/resolved_project.h"
#include "core/text.h"

namespace ZevoPkg {

namespace {

// One step of a route. The first node of each path is the project itself, with an empty spec;
// every later node takes name, version and source from the resolved entry, and its spec from the
// declaration that led there.
struct WhyNode {
    std::string name;
    std::string version;
    std::string spec;  // as the parent declared it; empty for the project
    std::string source;
};

using WhyPath = std::vector<WhyNode>;

// Every route to the target; one is not followed past the target, nor
// into a package already on it.
std::vector<WhyPath> collect_dependency_why_paths(const std::vector<DependencySpec>& roots,
                                                  const DependencyGraph& graph, const std::string& target,
                                                  const WhyNode& project) {
    std::vector<WhyPath> found;
    WhyPath path{project};
    DependencyWalker walker;
    // The node is pushed before the target test, so the copy stored in found already ends with the
    // target. With app -> a -> b and target b, found receives {app, a, b}.
    walker.enter = [&](const DependencyVisit& v) {
        // Nothing is pushed for a visit without an entry, and leave pops under the same test, so
        // pushes and pops stay paired. An unmatched pop would remove an ancestor, or the project,
        // from the path.
        if (!v.entry) return false;
        path.push_back({v.entry->name, v.entry->version, v.spec->spec.empty() ? "*" : v.spec->spec, v.entry->source});
        if (v.entry->name != target) return true;
        found.push_back(path);
        return false;
    };
    // The target was pushed too, although enter returned false for it, so this relies on leave
    // being called for that visit as well.
    walker.leave = [&](const DependencyVisit& v) {
        if (v.entry) path.pop_back();
    };
    walk_dependencies(roots, graph, walker);
    return found;
}

void print_why_text(const ProjectIdentity& root, const std::string& target, const ResolvedDependency* entry,
                    const std::vector<WhyPath>& paths) {
    std::string out = "Dependency reason\nroot: " + root.name + "@" + root.version + "\n";
    if (!entry) {
        std::cout << out << target << " is not in the resolved dependency graph\n";
        return;
    }
    out += "package: " + target + "@" + entry->version + "\n";
    for (std::size_t p = 0; p < paths.size(); ++p) {
        out += "Path " + std::to_string(p + 1) + "\n";
        for (std::size_t n = 0; n < paths[p].size(); ++n) {
            const WhyNode& node = paths[p][n];
            // Node 0 is the project, which nobody declared: it gets no arrow, spec or source.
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
    // One value fills both "passed" and "found", and follows the same test as the exit status, so
    // a package without a route gives false twice and an empty paths array.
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
            if (n) out += ",\"spec\":" + json_quote(node.spec) + ",\"source\":" + json_quote(node.source);
            // JSON allows no comma after the last element, so both loops look ahead by one before
            // closing an object or array.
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
    // A negative result means the project was resolved and the command goes on; zero or more is
    // already the exit status.
    if (failed >= 0) return failed;
    const ProjectIdentity& root = project.identity;

    const std::vector<WhyPath> paths = collect_dependency_why_paths(
        project.dependencies, project.graph, name,
        {root.name, root.version, "", path_to_generic_utf8(std::filesystem::current_path())});
    // Looked up only when a route was found, so a package that is in the graph but cannot be
    // reached from the project's own dependencies is reported as not found.
    const ResolvedDependency* entry = paths.empty() ? nullptr : project.graph.resolved(name);
    if (json) {
        print_why_json(root, name, entry, paths);
    } else {
        print_why_text(root, name, entry, paths);
    }
    return entry ? 0 : 1;
}

}  // namespace ZevoPkg
