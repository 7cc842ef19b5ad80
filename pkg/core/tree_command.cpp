// `zevopkg tree|deps [--json]`: the resolved dependencies drawn from the
// project's manifest downwards. A package reached along several routes is
// shown under each; one already on the current route is marked as a cycle.
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "core/commands.h"
#include "core/json_text.h"
#include "core/resolved_project.h"
#include "core/text.h"

namespace ZevoPkg {

namespace {

using Ancestors = std::set<std::string>;

std::string shown_spec(const std::string& spec) { return spec.empty() ? "*" : spec; }

// Prints one node and then its children, two blanks deeper. ancestors holds the labels on the
// route from the root to this node, and each call leaves it as it found it.
void print_dependency_tree_node(const DependencySpec& spec, const DependencyGraph& graph, const std::string& indent,
                                Ancestors& ancestors) {
    const ResolvedDependency* entry = graph.resolved(spec.name);
    if (!entry) {
        // There is no entry to take a name from, so the name in the spec is normalized instead.
        std::cout << indent << "- " << normalize_name(spec.name) << "  <unresolved>  spec=" << shown_spec(spec.spec)
                  << '\n';
        return;
    }
    const std::string label = package_label(entry->name, entry->version);
    std::cout << indent << "- " << label << "  spec=" << shown_spec(spec.spec);
    if (!entry->source.empty()) std::cout << "  source=" << entry->source;
    std::cout << '\n';
    // The node's own line is printed before this test, so a package that leads back to itself
    // appears once more with the cycle mark below it. For a -> b -> a the output is a, b, a, then
    // the mark. Without the return the recursion would not end.
    if (ancestors.count(label)) {
        std::cout << indent << "  - <cycle: " << label << ">\n";
        return;
    }
    ancestors.insert(label);
    for (const DependencySpec& child : manifest_dependency_specs(selected_dependency_manifest(*entry)))
        print_dependency_tree_node(child, graph, indent + "  ", ancestors);
    // Taking the label out again lets the package appear under another route: if a and b both need
    // c, c is shown in full under each and not marked as a cycle.
    ancestors.erase(label);
}

// Writes the same walk as print_dependency_tree_node as nested objects. It ends without a comma or
// line feed, because only the caller knows whether another node follows.
void write_dependency_tree_json_node(std::ostream& out, const DependencySpec& spec, const DependencyGraph& graph,
                                     const std::string& indent, Ancestors& ancestors) {
    const ResolvedDependency* entry = graph.resolved(spec.name);
    out << indent << "{\n";
    out << indent << "  \"name\": " << json_quote(normalize_name(spec.name)) << ",\n";
    out << indent << "  \"spec\": " << json_quote(shown_spec(spec.spec)) << ",\n";
    out << indent << "  \"resolved\": " << (entry ? "true" : "false") << ",\n";
    // An unresolved node has no version, source or cycle member, only an empty dependencies array.
    if (!entry) {
        out << indent << "  \"dependencies\": []\n" << indent << "}";
        return;
    }
    const std::string label = package_label(entry->name, entry->version);
    // Must be worked out before the label is inserted below, or every node would count as a cycle.
    const bool cycle = ancestors.count(label) != 0;
    out << indent << "  \"version\": " << json_quote(entry->version) << ",\n";
    out << indent << "  \"source\": " << json_quote(entry->source) << ",\n";
    out << indent << "  \"cycle\": " << (cycle ? "true" : "false") << ",\n";
    out << indent << "  \"dependencies\": [\n";
    // A repeated node keeps its version and source but gets an empty array, which ends the
    // recursion.
    if (!cycle) {
        ancestors.insert(label);
        const std::vector<DependencySpec> children = manifest_dependency_specs(selected_dependency_manifest(*entry));
        for (std::size_t i = 0; i < children.size(); ++i) {
            write_dependency_tree_json_node(out, children[i], graph, indent + "    ", ancestors);
            out << (i + 1 < children.size() ? ",\n" : "\n");
        }
        ancestors.erase(label);
    }
    out << indent << "  ]\n" << indent << "}";
}

}  // namespace

int cmd_tree(bool json) {
    ResolvedProject project;
    const int failed = resolve_current_project(project);
    // -1 means the project resolved; 0 or more is an exit status whose errors are already printed.
    if (failed >= 0) return failed;
    const ProjectIdentity& root = project.identity;
    Ancestors ancestors;
    if (!json) {
        std::cout << "Dependency tree\n" << root.name << "@" << root.version << '\n';
        if (project.dependencies.empty()) std::cout << "  <no dependencies>\n";
        for (const DependencySpec& spec : project.dependencies)
            print_dependency_tree_node(spec, project.graph, "  ", ancestors);
        return 0;
    }
    std::ostringstream out;
    // "passed" can be a constant because a project with resolution errors has already returned
    // above.
    out << "{\n  \"schema\": \"zevo.package.tree.v1\",\n  \"version\": 1,\n  \"passed\": true,\n";
    out << "  \"root\": {\"name\":" << json_quote(root.name) << ",\"version\":" << json_quote(root.version) << "},\n";
    out << "  \"dependencies\": [\n";
    for (std::size_t i = 0; i < project.dependencies.size(); ++i) {
        write_dependency_tree_json_node(out, project.dependencies[i], project.graph, "    ", ancestors);
        // Adds the separator the node writer leaves out, with no comma after the last node.
        out << (i + 1 < project.dependencies.size() ? ",\n" : "\n");
    }
    out << "  ]\n}\n";
    std::cout << out.str();
    return 0;
}

}  // namespace ZevoPkg
