// Completion items, written without blanks: {"label":..,"detail":..,"kind":N}.

#include "lsp/lsp_completion.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "lsp/lsp_documents.h"
#include "lsp/lsp_fields.h"
#include "lsp/lsp_patterns.h"
#include "lsp/lsp_workspace.h"
#include "stdlib/catalogue/builtin_signatures.h"
#include "stdlib/catalogue/module_member_signatures.h"

namespace zevo::lsp {

namespace {

constexpr int kKindMember = 2;
constexpr int kKindCatalogue = 3;
constexpr int kKindConstant = 21;

struct CompletionPatterns {
    LinePattern member{R"(([A-Za-z_][A-Za-z0-9_]*)\.([A-Za-z_][A-Za-z0-9_]*)?$)"};
    LinePattern declaration{R"(^\s*(func|class|enum|struct)\s+([A-Za-z_][A-Za-z0-9_]*))"};
    LinePattern assignment{R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s+is\s+(.+?)\s*$)"};
    LinePattern literal{R"(^([-+]?[0-9]+(\.[0-9]+)?|"(\\.|[^"])*"|true|false|nil)$)"};
};

const CompletionPatterns& patterns() {
    static const CompletionPatterns p;
    return p;
}

class ItemArray {
public:
    ItemArray() { out_ = "["; }

    void add(std::string_view label, std::string_view detail, int kind) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += "{\"label\":\"";
        lsp_json_escape_into(out_, label);
        out_ += "\",\"detail\":\"";
        lsp_json_escape_into(out_, detail);
        out_ += "\",\"kind\":";
        out_ += std::to_string(kind);
        out_ += '}';
    }

    bool empty() const { return first_; }

    std::string finish() {
        out_ += ']';
        return std::move(out_);
    }

private:
    std::string out_;
    bool first_ = true;
};

int declaration_kind(std::string_view word) {
    if (word == "class") return 7;
    if (word == "enum") return 13;
    if (word == "struct") return 22;
    return 3;
}

void add_document_items(std::string_view text, std::unordered_set<std::string_view>& seen, ItemArray& items) {
    const CompletionPatterns& p = patterns();
    long depth = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
        const std::string_view line = text.substr(start, stop - start);
        const std::string_view trimmed = lsp_trim_view(line);

        bool declared = lsp_may_declare(line) && p.declaration.found(line, [&](const ZevoStd::RegexMatches& m) {
            std::string_view name = m.group(2);
            if (!name.empty() && seen.insert(name).second)
                items.add(name, trimmed, declaration_kind(m.group(1)));
        });
        if (!declared && depth == 0 && lsp_may_end_in_literal(trimmed) && line.find("is") != std::string_view::npos) {
            p.assignment.whole(line, [&](const ZevoStd::RegexMatches& m) {
                std::string_view value = lsp_trim_view(m.group(2));
                if (!p.literal.whole(value)) return;
                std::string_view name = m.group(1);
                if (seen.insert(name).second) items.add(name, trimmed, kKindConstant);
            });
        }
        if (lsp_ends_with_do(trimmed)) ++depth;
        if (trimmed == "end" && depth > 0) --depth;

        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
}

}  // namespace

std::string lsp_completion(const LspState& state, const std::string& uri, const std::string& text,
                           std::int32_t line, std::int32_t character) {
    std::vector<std::string> lines = lsp_split_lines(text);
    if (line >= 0 && static_cast<std::size_t>(line) < lines.size()) {
        const std::string& current = lines[static_cast<std::size_t>(line)];
        std::size_t length = character <= 0 ? 0 : std::min<std::size_t>(current.size(), static_cast<std::size_t>(character));
        std::string_view prefix(current.data(), length);
        std::string module;
        if (patterns().member.found(prefix, [&](const ZevoStd::RegexMatches& m) { module = m.group(1); })) {
            ItemArray items;
            for (const auto& [member, signature] : ZevoStd::module_member_signatures(module))
                items.add(member, signature, kKindMember);
            if (!items.empty()) return items.finish();
        }
    }
    return lsp_completion_items(state, uri);
}

std::string lsp_completion_items(const LspState& state, const std::string& uri) {
    ItemArray items;
    // Views into the catalogue and the listed texts, which outlive the call.
    std::unordered_set<std::string_view> seen;
    for (const auto& [label, detail] : state.completion_catalogue) {
        if (label.empty() || !seen.insert(label).second) continue;
        items.add(label, detail, kKindCatalogue);
    }
    for (const auto& [doc_uri, text] : lsp_documents_for(state, uri)) add_document_items(text, seen, items);
    return items.finish();
}

}  // namespace zevo::lsp
