#include "stdlib/catalogue/module_member_signatures.h"

#include <string_view>

#include "stdlib/catalogue/member_signature_lists.h"

namespace ZevoStd {

namespace {

struct ModuleAlias {
    std::string_view alias;
    std::string_view canonical;
};

constexpr ModuleAlias kAliases[] = {
    {"logging", "log"}, {"filesystem", "fs"}, {"file", "fs"},  {"time", "datetime"}, {"web", "http"},
    {"data", "json"},   {"testing", "test"},  {"rng", "random"}, {"py", "python"},     {"ai", "nn"},
};

}  // namespace

std::string normalize_module_alias(const std::string& name) {
    for (const ModuleAlias& a : kAliases) {
        if (name == a.alias) return std::string(a.canonical);
    }
    return name;
}

std::vector<std::pair<std::string, std::string>> module_member_signatures(const std::string& module) {
    const std::string folded = normalize_module_alias(module);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& list : member_signatures::kModules) {
        if (folded != list.name) continue;
        out.reserve(list.rows.size());
        for (const MemberSignature& row : list.rows) out.emplace_back(row.member, row.signature);
        break;
    }
    return out;
}

}  // namespace ZevoStd
