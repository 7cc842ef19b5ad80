// Server start-up: the sorted builtin names and the completion catalogue of
// keywords, standard modules and builtins.

#include <algorithm>

#include "lsp/lsp_state.h"
#include "stdlib/catalogue/builtin_signatures.h"
#include "stdlib/core/registry.h"
#include "stdlib/core/standard_modules.h"

namespace zevo::lsp {

namespace {

// One completion entry for a keyword: the word itself and the text shown beside it.
struct KeywordRow {
    const char* label;
    const char* detail;
};

// Table order is catalogue order, and these rows come before the modules and builtins.
constexpr KeywordRow kKeywordRows[] = {
    {"is", "assignment (x is value)"},
    {"if", "conditional (if cond then)"},
    {"while", "loop (while cond do)"},
    {"repeat", "repeat N times (repeat N do)"},
    {"func", "function definition"},
    {"class", "class definition"},
    {"struct", "struct definition"},
    {"enum", "enum definition"},
    {"when", "pattern-style branch"},
    {"try", "try/catch block"},
    {"break", "break loop"},
    {"continue", "continue loop"},
    {"return", "return value"},
    {"use", "import library"},
    {"import", "import Zevo file"},
    {"global", "declare top-level variables used by this function"},
};

// A row that is not offered adds nothing. One without its own detail gets a generated text: the
// label math would read "stdlib module (use math)".
void add_module_row(CompletionCatalogue& rows, std::string_view label, const ZevoStd::CompletionRow& row) {
    if (!row.offered) return;
    if (!row.detail.empty()) rows.emplace_back(label, row.detail);
    else rows.emplace_back(label, "stdlib module (use " + std::string(label) + ")");
}

}  // namespace

// Fills the state in dependency order: the builtin names are sorted first, because both the
// signature lookup and the last group of catalogue rows work from the sorted list.
void lsp_init_state(LspState& state, bool strict_syntax, LspSink sink) {
    state.strict_syntax = strict_syntax;
    state.sink = std::move(sink);
    state.sorted_builtin_names = ZevoStd::names();
    std::sort(state.sorted_builtin_names.begin(), state.sorted_builtin_names.end());

    CompletionCatalogue& rows = state.completion_catalogue;
    // Clearing first means a second call rebuilds the catalogue instead of appending duplicates.
    rows.clear();
    // Room is counted for every module, including those add_module_row then skips.
    rows.reserve(std::size(kKeywordRows) + ZevoStd::kStandardModules.size() +
                 ZevoStd::standard_module_alias_count() + state.sorted_builtin_names.size());
    for (const KeywordRow& row : kKeywordRows) rows.emplace_back(row.label, row.detail);
    // Each module, then those of its aliases that completion offers.
    for (const ZevoStd::StandardModule& mod : ZevoStd::kStandardModules) {
        add_module_row(rows, mod.name, mod.completion);
        for (const ZevoStd::ModuleAlias& a : mod.aliases) add_module_row(rows, a.written, a.completion);
    }
    ZevoStd::BuiltinSignatureLookup lookup(state.sorted_builtin_names);
    ZevoStd::LspSignatureInfo info;
    for (const std::string& name : state.sorted_builtin_names) {
        // info is reused for each name, so the label is emptied first; otherwise a name for which
        // the lookup writes no label would show the previous builtin's signature.
        info.label.clear();
        lookup.lookup_builtin_signature(name, info);
        rows.emplace_back(name, info.label);
    }
}

}  // namespace zevo::lsp
