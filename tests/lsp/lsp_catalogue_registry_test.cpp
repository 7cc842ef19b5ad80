// What the editor shows as documentation must name what exists: every row
// of the builtin signature catalogue, every module of the completion list
// and every member of the module catalogue is checked against the running
// registry and the member table the interpreter dispatches through, not
// against a copied list.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "lsp/lsp_state.h"
#include "stdlib/catalogue/builtin_signatures.h"
#include "stdlib/catalogue/module_member_signatures.h"
#include "stdlib/catalogue/builtin_signatures.h"
#include "stdlib/core/registry.h"
#include "vm/module_members.h"
#include "vm/stdlib_names.h"

namespace {

std::set<std::string> registered() {
    const std::vector<std::string> names = ZevoStd::names();
    return {names.begin(), names.end()};
}

TEST(CatalogueAgainstRegistry, EverySignatureRowNamesARegisteredBuiltin) {
    const std::set<std::string> names = registered();
    std::size_t rows = 0;
    for (const ZevoStd::BuiltinSignatureRow& row : ZevoStd::catalogued_builtins()) {
        ++rows;
        EXPECT_TRUE(names.count(std::string(row.name))) << row.name << " is documented but not registered";
    }
    EXPECT_GT(rows, 0u);
}

TEST(CatalogueAgainstRegistry, EveryModuleAndMemberResolvesToARegisteredBuiltin) {
    const std::set<std::string> names = registered();
    zevo::lsp::LspState state;
    zevo::lsp::lsp_init_state(state, false, {});
    std::size_t modules = 0, members = 0;
    for (const auto& [label, detail] : state.completion_catalogue) {
        const bool module_row =
            detail.ends_with("(use " + label + ")") || detail.find("stdlib module") != std::string::npos;
        if (!module_row) continue;
        ++modules;
        EXPECT_TRUE(zevo_is_stdlib_module(label)) << "use " << label << " names no module";
        for (const auto& [member, text] : ZevoStd::module_member_signatures(label)) {
            ++members;
            const std::string flat = zevo::vm::module_builtin_name(label, member);
            EXPECT_TRUE(!flat.empty() && names.count(flat)) << text << " calls nothing (" << flat << ")";
        }
    }
    EXPECT_GT(modules, 0u);
    EXPECT_GT(members, 0u);
}

// The fixed-level log builtins take any number of values and join them.
TEST(CatalogueAgainstRegistry, LogLevelsDocumentTheirRepeatedValues) {
    const std::vector<std::string> sorted = [] {
        std::vector<std::string> n = ZevoStd::names();
        std::sort(n.begin(), n.end());
        return n;
    }();
    ZevoStd::BuiltinSignatureLookup lookup(sorted);
    for (const std::string level : {"debug", "info", "warn", "error"}) {
        ZevoStd::LspSignatureInfo info;
        ASSERT_TRUE(lookup.lookup_builtin_signature("log_" + level, info));
        EXPECT_EQ(info.label, "log_" + level + "(message, ...)");
        bool found = false;
        for (const auto& [member, text] : ZevoStd::module_member_signatures("log")) {
            if (member != level) continue;
            found = true;
            EXPECT_EQ(text, "log." + level + "(message, ...)");
        }
        EXPECT_TRUE(found) << level;
    }
}

}  // namespace
