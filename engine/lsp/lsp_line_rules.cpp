/*
 * Judges text by shared patterns and by a name set that the caller owns. lsp_track_assignment
 * grows and shrinks that set, so assignments must be fed in text order for a credential to be
 * followed from one name to the next.
 */
#include "lsp/lsp_line_rules.h"

namespace zevo::lsp {

const LspRulePatterns& lsp_rule_patterns() {
    static const LspRulePatterns p;
    return p;
}

bool lsp_mentions_sensitive_name(const LspNameSet& names, std::string_view text) {
    for (const std::string& name : names)
        if (lsp_contains_word(text, name)) return true;
    return false;
}

bool lsp_weak_policy(std::string_view value) {
    const LspRulePatterns& p = lsp_rule_patterns();
    if (!p.one_line_dict.whole(value)) return false;
    if (p.empty_dict.whole(value)) return true;
    return value.find("url_prefixes") == std::string_view::npos && p.broad_policy.found(value);
}

void lsp_track_assignment(LspNameSet& names, std::string_view name, std::string_view value) {
    // Tested first, so a value that also mentions a credential still clears the name.
    if (value.find("headers_redact") != std::string_view::npos) {
        auto it = names.find(name);
        // Erased through the iterator because erasing by a string_view key needs C++23.
        if (it != names.end()) names.erase(it);
    } else if (lsp_rule_patterns().credential.found(value) || lsp_mentions_sensitive_name(names, value)) {
        names.emplace(name);
    }
}

}  // namespace zevo::lsp
