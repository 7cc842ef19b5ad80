#pragma once
// The walk that tree and why share: from the project's own dependencies
// down through the manifests of the chosen versions, depth first in
// manifest order. It keeps its own stack, so a chain as long as resolution
// accepts costs no call depth.

#include <cstddef>
#include <functional>
#include <vector>

#include "core/dependency_graph.h"

namespace ZevoPkg {

struct DependencyVisit {
    const DependencySpec* spec = nullptr;        // as the parent declared it
    const ResolvedDependency* entry = nullptr;   // null when unresolved
    std::size_t depth = 0;                       // 0 for the project's own
    std::size_t index = 0, siblings = 0;         // place among the parent's
    bool cycle = false;                          // already on the route above
};

struct DependencyWalker {
    // Before the node's dependencies; returning false leaves them out.
    std::function<bool(const DependencyVisit&)> enter;
    // After them, for every node entered.
    std::function<void(const DependencyVisit&)> leave;
};

// Nodes are entered in order; the dependencies of a resolved node that is
// not a cycle are walked when `enter` lets them.
void walk_dependencies(const std::vector<DependencySpec>& roots, const DependencyGraph& graph,
                       const DependencyWalker& walker);

}  // namespace ZevoPkg
