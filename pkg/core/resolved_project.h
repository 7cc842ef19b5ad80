#pragma once
// What tree, why and lock start from: the current folder's manifest and its
// resolved graph, refused when resolution reports problems.

#include <string>
#include <vector>

#include "core/dependency_graph.h"

namespace ZevoPkg {

struct ResolvedProject {
    std::string manifest;
    ProjectIdentity identity;
    DependencyGraph graph;
    std::vector<DependencySpec> dependencies;  // the project's own, in order
};

// -1 when the project resolved cleanly; otherwise the errors and the reason
// have been printed and the exit status (1) is returned.
int resolve_current_project(ResolvedProject& project);

}  // namespace ZevoPkg
