/*
 * Visits the dependency tree using one stack frame per node whose children are in progress, plus a
 * set of the labels on the current route. The bottom frame stands for the project and has no
 * label. A package reached by two routes is expanded on both unless the enter callback declines.
 */
#include "core/dependency_walk.h"

#include <set>
#include <string>

namespace ZevoPkg {

namespace {

struct Frame {
    std::vector<DependencySpec> children;
    std::size_t next = 0;
    DependencyVisit visit;  // the node whose children these are
    std::string label;      // on the route while the frame lives
};

}  // namespace

void walk_dependencies(const std::vector<DependencySpec>& roots, const DependencyGraph& graph,
                       const DependencyWalker& walker) {
    std::set<std::string> route;
    std::vector<Frame> stack;
    stack.push_back(Frame{roots, 0, {}, {}});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children.size()) {
            const Frame done = std::move(top);
            stack.pop_back();
            // An empty stack means the project's own frame was popped, and that one was never
            // entered.
            if (!stack.empty()) {
                route.erase(done.label);
                walker.leave(done.visit);
            }
            continue;
        }
        DependencyVisit visit;
        // Growing the stack moves frames, which hands over the children's storage, so this pointer
        // stays valid until the parent's frame is popped.
        visit.spec = &top.children[top.next];
        visit.entry = graph.resolved(visit.spec->name);
        visit.depth = stack.size() - 1;
        visit.index = top.next++;
        visit.siblings = top.children.size();
        if (!visit.entry) {
            walker.enter(visit);
            walker.leave(visit);
            continue;
        }
        std::string label = package_label(visit.entry->name, visit.entry->version);
        visit.cycle = route.count(label) != 0;
        // A cycle is still entered and left, but whatever enter answers it is not expanded.
        if (!walker.enter(visit) || visit.cycle) {
            walker.leave(visit);
            continue;
        }
        route.insert(label);
        // `top` is not used past this point: the push may move it.
        stack.push_back(Frame{manifest_dependency_specs(selected_dependency_manifest(*visit.entry)), 0, visit,
                              std::move(label)});
    }
}

}  // namespace ZevoPkg
