// The completion catalogue the server builds at start-up: keywords, the
// standard modules in their fixed order, then every builtin by name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "lsp/lsp_state.h"

namespace {

// The rows before the builtins: 16 keywords, then 34 modules and one alias.
constexpr std::size_t kKeywordRows = 16;
// With the 16 keywords before these, the builtins begin at row 51.
constexpr std::size_t kModuleRows = 35;

zevo::lsp::LspState started() {
    zevo::lsp::LspState state;
    zevo::lsp::lsp_init_state(state, false, {});
    return state;
}

// The three parts must fill the catalogue exactly: rows 0 to 15 are the keywords, 16 to 50 the
// modules, and the rest follows sorted_builtin_names. The alias "ai" has index 27 in the list and
// is therefore row 43.
TEST(CompletionCatalogue, ModulesFollowTheKeywordsInTheirFixedOrder) {
    const zevo::lsp::LspState state = started();
    const auto& rows = state.completion_catalogue;
    // "dict" is no row of its own; "ai" is the one alias offered.
    const std::vector<std::string> modules = {
        "array",  "set",    "math",     "path",      "string",  "cli",   "json",   "fs",     "regex",
        "datetime", "crypto", "db",     "log",       "console", "http",  "async",  "test",   "random",
        "os",     "python", "ffi",      "plugin",    "vector",  "graphics3d", "rag", "tensor", "nn",
        "ai",     "autograd", "tokenizer", "dataset", "media",  "stream", "tool",  "llm",
    };
    const std::size_t keywords = kKeywordRows;
    ASSERT_EQ(modules.size(), kModuleRows);
    // ASSERT, because the loops below index rows without a bounds check and would read past the
    // end of a shorter catalogue.
    ASSERT_EQ(rows.size(), keywords + modules.size() + state.sorted_builtin_names.size());
    EXPECT_EQ(rows.front().first, "is");
    EXPECT_EQ(rows[keywords - 1].first, "global");
    for (std::size_t i = 0; i < modules.size(); ++i) EXPECT_EQ(rows[keywords + i].first, modules[i]) << i;
    for (std::size_t i = 0; i < state.sorted_builtin_names.size(); ++i)
        EXPECT_EQ(rows[keywords + modules.size() + i].first, state.sorted_builtin_names[i]);
    // The loop above only compares the rows with this list; that the list itself is in name order
    // is shown here.
    EXPECT_TRUE(std::is_sorted(state.sorted_builtin_names.begin(), state.sorted_builtin_names.end()));
}

TEST(CompletionCatalogue, ModuleRowsCarryTheirDetail) {
    const zevo::lsp::LspState state = started();
    std::map<std::string, std::string> details;
    // Restricted to the module rows because emplace keeps the first entry for a label, so an
    // earlier row of the same name would hide the module's detail.
    for (std::size_t i = kKeywordRows; i < kKeywordRows + kModuleRows; ++i)
        details.emplace(state.completion_catalogue[i]);
    const std::map<std::string, std::string> cases = {
        {"array", "stdlib module (use array)"},
        {"os", "stdlib module (use os)"},
        {"console", "global console API and stdlib module"},
        {"graphics3d", "3D math and mesh stdlib module (use graphics3d)"},
        {"nn", "native neural-network module (use nn)"},
        {"ai", "alias for the native neural-network module (use ai)"},
        {"media", "safe video-to-ASCII text frame conversion (use media)"},
        {"llm", "AI stdlib module (use llm)"},
    };
    // A label without a row yields an empty string here, which differs from each expected detail
    // and so fails with the label shown.
    for (const auto& [label, detail] : cases) EXPECT_EQ(details[label], detail) << label;
}

}  // namespace
