// Member mapping of the standard modules. The module list and its member
// tables are constexpr data (stdlib/core/standard_modules.h); the first call
// builds one hash map per listed module and one map from every module
// spelling, aliases included, to its module, so a member call costs two hash
// lookups and no temporary strings.

#include "vm/module_members.h"

#include <unordered_map>
#include <vector>

#include "stdlib/core/registry.h"
#include "stdlib/core/standard_modules.h"
#include "vm/vm.h"

namespace zevo::vm {

namespace {

using ZevoStd::MemberRule;
using MemberMap =
    std::unordered_map<std::string_view, std::string_view, ZevoStd::BuiltinNameHash, std::equal_to<>>;

struct ModuleRule {
    const ZevoStd::StandardModule* module = nullptr;
    const MemberMap* members = nullptr;  // listed rules only
};

struct Index {
    std::vector<MemberMap> member_maps;  // one per module, never resized after build
    std::unordered_map<std::string_view, ModuleRule, ZevoStd::BuiltinNameHash, std::equal_to<>> modules;
};

Index build_index() {
    Index index;
    index.member_maps.resize(ZevoStd::kStandardModules.size());
    for (std::size_t i = 0; i < ZevoStd::kStandardModules.size(); ++i) {
        const ZevoStd::StandardModule& mod = ZevoStd::kStandardModules[i];
        ModuleRule rule{&mod, nullptr};
        if (mod.rule == MemberRule::listed || mod.rule == MemberRule::file_paths) {
            MemberMap& map = index.member_maps[i];
            map.reserve(mod.members.size());
            for (const ZevoStd::ModuleMember& row : mod.members) map.emplace(row.member, row.flat);
            rule.members = &map;
        }
        index.modules.emplace(mod.name, rule);
        for (const ZevoStd::ModuleAlias& a : mod.aliases)
            if (!a.written.empty()) index.modules.emplace(a.written, rule);
    }
    return index;
}

const Index& index() {
    static const Index built = build_index();
    return built;
}

}  // namespace

std::string module_builtin_name(std::string_view module, std::string_view member) {
    const Index& idx = index();
    auto mod = idx.modules.find(module);
    if (mod == idx.modules.end()) return {};
    const ZevoStd::StandardModule& m = *mod->second.module;
    switch (m.rule) {
        case MemberRule::same_name:
            return std::string(member);
        case MemberRule::prefixed:
            if (member.starts_with(m.prefix)) return std::string(member);
            return std::string(m.prefix).append(member);
        case MemberRule::listed:
        case MemberRule::file_paths:
            break;
    }
    const MemberMap& members = *mod->second.members;
    auto hit = members.find(member);
    if (hit != members.end()) return std::string(hit->second);
    if (m.rule == MemberRule::file_paths && (member.starts_with("file_") || member.starts_with("path_")))
        return std::string(member);
    return {};
}

}  // namespace zevo::vm

std::string JitVM::module_builtin_name(const std::string& module, const std::string& member) {
    return zevo::vm::module_builtin_name(module, member);
}
