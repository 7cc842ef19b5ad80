/*
 * Turns a module name or alias into the member rows that completion and signature help show. The
 * lookup finds the module's record, then uses its place in the table to pick the list built at
 * compile time.
 */
#include "stdlib/catalogue/module_member_signatures.h"

#include <string_view>

#include "stdlib/catalogue/member_signature_lists.h"
#include "stdlib/core/standard_modules.h"

namespace ZevoStd {

std::string normalize_module_alias(const std::string& name) {
    for (const StandardModule& mod : kStandardModules) {
        for (const ModuleAlias& a : mod.aliases)
            if (!a.kept_by_catalogue && !a.written.empty() && name == a.written) return std::string(mod.name);
    }
    return name;
}

std::vector<std::pair<std::string, std::string>> module_member_signatures(const std::string& module) {
    std::vector<std::pair<std::string, std::string>> out;
    const StandardModule* mod = find_standard_module(module);
    if (!mod) return out;
    // kModules is built in the order of kStandardModules, so a record's distance from the table's
    // start is also its list's index: the record at offset 3 uses kModules[3].
    const std::span<const MemberSignature> rows =
        member_signatures::kModules[static_cast<std::size_t>(mod - kStandardModules.data())].rows;
    out.reserve(rows.size());
    for (const MemberSignature& row : rows) out.emplace_back(row.member, row.signature);
    return out;
}

}  // namespace ZevoStd
