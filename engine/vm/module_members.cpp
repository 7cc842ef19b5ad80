// Member mapping of the standard modules. The lists are constexpr data
// (module_members_table.h); the first call builds one hash map per module
// and one map from every module spelling, aliases included, to its rule, so
// a member call costs two hash lookups and no temporary strings.

#include "vm/module_members.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "stdlib/core/registry.h"
#include "vm/module_members_table.h"
#include "vm/stdlib_names.h"
#include "vm/vm.h"

namespace zevo::vm {

namespace {

using MemberMap =
    std::unordered_map<std::string_view, std::string_view, ZevoStd::BuiltinNameHash, std::equal_to<>>;

enum class Rule : std::uint8_t {
    same_name,  // math: the member is the builtin name
    listed,     // a member list; nothing for other members
    prefixed,   // the module's prefix, unless the member already has it
};

struct ModuleRule {
    Rule rule = Rule::listed;
    const MemberMap* members = nullptr;  // listed only
    std::string_view prefix;             // prefixed only
    bool file_path_passthrough = false;  // fs: "file_*" and "path_*" pass as written
};

struct PrefixModule {
    std::string_view module;
    std::string_view prefix;
};

constexpr PrefixModule kPrefixModules[] = {
    {"db", "db_"},           {"autograd", "autograd_"}, {"tokenizer", "tokenizer_"},
    {"dataset", "dataset_"}, {"media", "media_"},
};

struct Index {
    std::vector<MemberMap> member_maps;  // one per list, never resized after build
    std::unordered_map<std::string_view, ModuleRule, ZevoStd::BuiltinNameHash, std::equal_to<>> modules;
};

Index build_index() {
    Index index;
    index.member_maps.resize(member_tables::kLists.size());
    std::unordered_map<std::string_view, ModuleRule> canonical;
    for (std::size_t i = 0; i < member_tables::kLists.size(); ++i) {
        const MemberList& list = member_tables::kLists[i];
        MemberMap& map = index.member_maps[i];
        map.reserve(list.pairs.size());
        for (const MemberPair& p : list.pairs) map.emplace(p.member, p.flat);
        ModuleRule rule;
        rule.rule = Rule::listed;
        rule.members = &map;
        rule.file_path_passthrough = list.module == "fs";
        canonical.emplace(list.module, rule);
    }
    for (const PrefixModule& p : kPrefixModules) {
        ModuleRule rule;
        rule.rule = Rule::prefixed;
        rule.prefix = p.prefix;
        canonical.emplace(p.module, rule);
    }
    ModuleRule math;
    math.rule = Rule::same_name;
    canonical.emplace("math", math);

    // Every canonical module, then every alias under its module's rule.
    for (std::string_view m : kStdlibModules) {
        auto it = canonical.find(m);
        if (it != canonical.end()) index.modules.emplace(m, it->second);
    }
    for (const StdlibModuleAlias& a : kStdlibModuleAliases) {
        auto it = canonical.find(a.canonical);
        if (it != canonical.end()) index.modules.emplace(a.written, it->second);
    }
    return index;
}

const Index& index() {
    static const Index built = build_index();
    return built;
}

}  // namespace

std::span<const MemberList> module_member_lists() noexcept { return member_tables::kLists; }

std::string module_builtin_name(std::string_view module, std::string_view member) {
    const Index& idx = index();
    auto mod = idx.modules.find(module);
    if (mod == idx.modules.end()) return {};
    const ModuleRule& rule = mod->second;
    switch (rule.rule) {
        case Rule::same_name:
            return std::string(member);
        case Rule::prefixed:
            if (member.starts_with(rule.prefix)) return std::string(member);
            return std::string(rule.prefix).append(member);
        case Rule::listed:
            break;
    }
    auto hit = rule.members->find(member);
    if (hit != rule.members->end()) return std::string(hit->second);
    if (rule.file_path_passthrough && (member.starts_with("file_") || member.starts_with("path_")))
        return std::string(member);
    return {};
}

}  // namespace zevo::vm

std::string JitVM::module_builtin_name(const std::string& module, const std::string& member) {
    return zevo::vm::module_builtin_name(module, member);
}
