// Server start-up: the sorted builtin names and the completion catalogue of
// keywords, standard modules and builtins.

#include <algorithm>

#include "lsp/lsp_state.h"
#include "stdlib/catalogue/builtin_signatures.h"
#include "stdlib/core/registry.h"

namespace zevo::lsp {

namespace {

struct FixedRow {
    const char* label;
    const char* detail;  // null: the plain module text
};

constexpr FixedRow kFixedRows[] = {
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
    {"array", nullptr},
    {"set", nullptr},
    {"math", nullptr},
    {"path", nullptr},
    {"string", nullptr},
    {"cli", nullptr},
    {"json", nullptr},
    {"fs", nullptr},
    {"regex", nullptr},
    {"datetime", nullptr},
    {"crypto", nullptr},
    {"db", nullptr},
    {"log", nullptr},
    {"console", "global console API and stdlib module"},
    {"http", nullptr},
    {"async", nullptr},
    {"test", nullptr},
    {"random", nullptr},
    {"os", nullptr},
    {"python", "interop stdlib module (use python)"},
    {"ffi", "interop stdlib module (use ffi)"},
    {"plugin", "interop stdlib module (use plugin)"},
    {"vector", "AI stdlib module (use vector)"},
    {"graphics3d", "3D math and mesh stdlib module (use graphics3d)"},
    {"rag", "AI stdlib module (use rag)"},
    {"tensor", "AI stdlib module (use tensor)"},
    {"nn", "native neural-network module (use nn)"},
    {"ai", "alias for the native neural-network module (use ai)"},
    {"autograd", "native contiguous tensors and automatic differentiation (use autograd)"},
    {"tokenizer", "native bounded UTF-8 byte tokenizer (use tokenizer)"},
    {"dataset", "streaming packed-token training dataset loader (use dataset)"},
    {"media", "safe video-to-ASCII text frame conversion (use media)"},
    {"stream", "automation stdlib module (use stream)"},
    {"tool", "automation stdlib module (use tool)"},
    {"llm", "AI stdlib module (use llm)"},
};

}  // namespace

void lsp_init_state(LspState& state, bool strict_syntax, LspSink sink) {
    state.strict_syntax = strict_syntax;
    state.sink = std::move(sink);
    state.sorted_builtin_names = ZevoStd::names();
    std::sort(state.sorted_builtin_names.begin(), state.sorted_builtin_names.end());

    CompletionCatalogue& rows = state.completion_catalogue;
    rows.clear();
    rows.reserve(std::size(kFixedRows) + state.sorted_builtin_names.size());
    for (const FixedRow& row : kFixedRows) {
        if (row.detail) rows.emplace_back(row.label, row.detail);
        else rows.emplace_back(row.label, std::string("stdlib module (use ") + row.label + ")");
    }
    ZevoStd::BuiltinSignatureLookup lookup(state.sorted_builtin_names);
    ZevoStd::LspSignatureInfo info;
    for (const std::string& name : state.sorted_builtin_names) {
        info.label.clear();
        lookup.lookup_builtin_signature(name, info);
        rows.emplace_back(name, info.label);
    }
}

}  // namespace zevo::lsp
