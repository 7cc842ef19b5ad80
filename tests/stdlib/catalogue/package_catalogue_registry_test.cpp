// zevopkg documents the engine's modules from its own constant lists; every
// member it shows must be one a script can call: the member table maps it
// to a flat builtin and the registry has that builtin.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "docs/builtin_catalogue.h"
#include "stdlib/core/registry.h"
#include "vm/module_members.h"

namespace {

TEST(PackageCatalogueAgainstEngine, EveryShownMemberCallsARegisteredBuiltin) {
    const std::vector<std::string> names = ZevoStd::names();
    const std::set<std::string> registered(names.begin(), names.end());
    std::size_t rows = 0;
    for (const ZevoPkg::builtin_catalogue::CatalogueModule& m : ZevoPkg::builtin_catalogue::kModules) {
        for (const ZevoPkg::builtin_catalogue::CatalogueEntry& e : m.entries) {
            ++rows;
            const std::string flat = zevo::vm::module_builtin_name(m.name, e.member);
            EXPECT_TRUE(!flat.empty() && registered.count(flat))
                << e.signature << " is shown by zevopkg but calls nothing (" << flat << ")";
        }
    }
    EXPECT_EQ(rows, 525u);
}

}  // namespace
