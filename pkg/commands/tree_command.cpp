// `zevopkg tree|deps [--json]`: the resolved dependencies drawn from the
// project's manifest downwards. A package reached along several routes is
// shown under each; one already on the current route is marked as a cycle.
#include <iostream>
#include <sstream>
#include <string>

#include "core/commands.h"
#include "core/dependency_walk.h"
#include "core/json_text.h"
#include "core/resolved_project.h"
#include "core/text.h"

namespace ZevoPkg {

namespace {

// Both output forms use this, so a dependency without a spec reads as "*" in the text and in the
// JSON alike.
std::string shown_spec(const std::string& spec) { return spec.empty() ? "*" : spec; }

// Each visit prints its own complete lines from the enter callback, and walk_dependencies decides
// the order and the depth.
void print_dependency_tree(const std::vector<DependencySpec>& roots, const DependencyGraph& graph) {
    DependencyWalker walker;
    walker.enter = [](const DependencyVisit& v) {
        // Depth 0 is indented by 2 spaces and depth 2 by 6, which leaves the first column to the
        // project line that cmd_tree prints.
        const std::string indent(2 * v.depth + 2, ' ');
        // A null entry means the graph has no package for this dependency. The return must come
        // before the lines below, which dereference the entry.
        if (!v.entry) {
            std::cout << indent << "- " << normalize_name(v.spec->name) << "  <unresolved>  spec="
                      << shown_spec(v.spec->spec) << '\n';
            return false;
        }
        const std::string label = package_label(v.entry->name, v.entry->version);
        std::cout << indent << "- " << label << "  spec=" << shown_spec(v.spec->spec);
        if (!v.entry->source.empty()) std::cout << "  source=" << v.entry->source;
        std::cout << '\n';
        // The marker is indented like a child of the repeated package. The callback still returns
        // true here, so ending the descent at a cycle is left to the walker.
        if (v.cycle) std::cout << indent << "  - <cycle: " << label << ">\n";
        return true;
    };
    walker.leave = [](const DependencyVisit&) {};
    walk_dependencies(roots, graph, walker);
}

// Enter opens an object and leave closes it, so the brackets balance only if the walker calls
// leave for every visit, including those where enter returned false.
void write_dependency_tree_json(std::ostream& out, const std::vector<DependencySpec>& roots,
                                const DependencyGraph& graph) {
    DependencyWalker walker;
    walker.enter = [&out](const DependencyVisit& v) {
        // Each level adds 4 spaces because a child sits inside both an object and its
        // "dependencies" array: at depth 0 the braces are at column 4, the members at 6 and the
        // children's braces at 8.
        const std::string indent(4 * v.depth + 4, ' ');
        out << indent << "{\n";
        out << indent << "  \"name\": " << json_quote(normalize_name(v.spec->name)) << ",\n";
        out << indent << "  \"spec\": " << json_quote(shown_spec(v.spec->spec)) << ",\n";
        out << indent << "  \"resolved\": " << (v.entry ? "true" : "false") << ",\n";
        // An unresolved dependency stops after "resolved": false; its empty "dependencies" array
        // is written by leave, which tests the same null entry.
        if (!v.entry) return false;
        out << indent << "  \"version\": " << json_quote(v.entry->version) << ",\n";
        out << indent << "  \"source\": " << json_quote(v.entry->source) << ",\n";
        out << indent << "  \"cycle\": " << (v.cycle ? "true" : "false") << ",\n";
        out << indent << "  \"dependencies\": [\n";
        return true;
    };
    walker.leave = [&out](const DependencyVisit& v) {
        const std::string indent(4 * v.depth + 4, ' ');
        if (!v.entry) {
            out << indent << "  \"dependencies\": []\n" << indent << "}";
        } else {
            out << indent << "  ]\n" << indent << "}";
        }
        // The comma depends on the position among siblings: with 3 of them, indexes 0 and 1 get
        // one and index 2 does not.
        out << (v.index + 1 < v.siblings ? ",\n" : "\n");
    };
    walk_dependencies(roots, graph, walker);
}

}  // namespace

// A result of 0 or more from resolve_current_project is the final exit code; only a negative one
// means the project was filled in and can be drawn.
int cmd_tree(bool json) {
    ResolvedProject project;
    const int failed = resolve_current_project(project);
    if (failed >= 0) return failed;
    const ProjectIdentity& root = project.identity;
    if (!json) {
        std::cout << "Dependency tree\n" << root.name << "@" << root.version << '\n';
        if (project.dependencies.empty()) std::cout << "  <no dependencies>\n";
        print_dependency_tree(project.dependencies, project.graph);
        return 0;
    }
    // The document is gathered in memory and printed in one go. "passed" can be a constant because
    // the early return above has already dealt with failed resolution.
    std::ostringstream out;
    out << "{\n  \"schema\": \"zevo.package.tree.v1\",\n  \"version\": 1,\n  \"passed\": true,\n";
    out << "  \"root\": {\"name\":" << json_quote(root.name) << ",\"version\":" << json_quote(root.version) << "},\n";
    out << "  \"dependencies\": [\n";
    write_dependency_tree_json(out, project.dependencies, project.graph);
    out << "  ]\n}\n";
    std::cout << out.str();
    return 0;
}

}  // namespace ZevoPkg
