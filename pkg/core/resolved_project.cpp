/*
 * Fills a ResolvedProject from the current folder in a fixed order: manifest, graph, then identity
 * and direct dependencies. The last two stay unset when an earlier step fails, so callers may use
 * them only after -1.
 */
#include "core/resolved_project.h"

#include <filesystem>

#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/whole_files.h"

namespace ZevoPkg {

int resolve_current_project(ResolvedProject& project) {
    project.manifest = read_all(kManifest);
    // A manifest that exists but is empty is reported as not found too.
    if (project.manifest.empty()) {
        err("zevo.pkg.json not found");
        return 1;
    }
    const std::filesystem::path root = std::filesystem::current_path();
    project.graph = resolve_dependency_graph(root, false);
    if (!project.graph.ok()) {
        print_dependency_graph_errors(project.graph);
        err("dependency resolution failed");
        return 1;
    }
    project.identity = project_identity(project.manifest, root);
    project.dependencies = manifest_dependency_specs(project.manifest);
    return -1;
}

}  // namespace ZevoPkg
