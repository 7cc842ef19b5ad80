/*
 * Resolves the names scripts use for standard modules and builtins, and words the errors for
 * undefined names. Module lookups fold aliases first, so the membership test and the module object
 * agree on one canonical spelling. For errors, globals, class names and builtin names are gathered
 * into one candidate list, which the suggestion search reads when the message is built. The one
 * piece of lasting state is the module set, filled on first use.
 */
#include "vm/stdlib_names.h"

#include <bit>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "frontend/suggest.h"
#include "vm/error_texts.h"
#include "vm/gc.h"
#include "stdlib/core/registry.h"

namespace {

std::string format_undefined(std::string_view first_line, const std::string& name,
                             const std::vector<std::string>& candidates) {
    std::string text(first_line);
    text += name;
    text += '\'';
    std::string s = zevo_suggest(name, candidates);
    // A suggestion equal to the name itself would tell the user nothing, so it is dropped like an
    // empty one.
    if (!s.empty() && s != name) {
        text += "\n       혹시 '";
        text += s;
        text += "' 를 쓰려고 했나요?";
    }
    return text;
}

}  // namespace

std::string zevo_canonical_stdlib_module(std::string name) {
    const std::string_view folded = fold_stdlib_module_alias(name);
    // With no alias to fold, the string is moved out uncopied. The comparison must come first,
    // because folded may view name's own characters.
    return folded == name ? std::move(name) : std::string(folded);
}

bool zevo_is_stdlib_module(const std::string& name) {
    static const std::unordered_set<std::string> modules = [] {
        std::unordered_set<std::string> set;
        for (std::string_view m : kStdlibModules) set.emplace(m);
        return set;
    }();
    return modules.count(zevo_canonical_stdlib_module(name)) != 0;
}

Value zevo_make_stdlib_module(const std::string& name) {
    std::string canon = zevo_canonical_stdlib_module(name);
    // Tested before canon is moved into the dict below, after which its content is unspecified.
    const bool is_math = canon == "math";
    // Allocation never collects, so the fresh objects need no rooting here.
    GCDict* dict = GC::allocate<GCDict>();
    dict->entries.emplace("__module", Value::string(std::move(canon)));
    // Keeps the caller's spelling: for "time" this entry holds "time" while "__module" holds
    // "datetime".
    dict->entries.emplace("name", Value::string(name));
    if (is_math) {
        // Given as exact IEEE-754 bits; from_bits skips the NaN rule of Value::number, which an
        // ordinary double does not need.
        dict->entries.emplace("pi", Value::from_bits(0x400921FB54442D18ull));
        dict->entries.emplace("e", Value::from_bits(0x4005BF0A8B145769ull));
    }
    return Value::object(dict);
}

bool zevo_is_stdlib_name(std::string_view name) {
    if (ZevoStd::find_builtin(name)) return true;
    for (std::string_view own : kVmBuiltinNames) {
        if (name == own) return true;
    }
    return false;
}

void zevo_append_builtin_candidates(std::vector<std::string>& out) {
    const ZevoStd::BuiltinTable& table = ZevoStd::table();
    out.reserve(out.size() + table.size() + kVmBuiltinNames.size());
    for (const auto& entry : table) out.emplace_back(entry.first);
    for (std::string_view own : kVmBuiltinNames) out.emplace_back(own);
}

std::vector<std::string> zevo_known_runtime_names(const std::vector<std::string>& defined_globals,
                                                  const std::vector<std::string>& class_names) {
    std::vector<std::string> out;
    out.reserve(defined_globals.size() + class_names.size());
    out.insert(out.end(), defined_globals.begin(), defined_globals.end());
    out.insert(out.end(), class_names.begin(), class_names.end());
    zevo_append_builtin_candidates(out);
    return out;
}

std::string zevo_format_undefined_variable(const std::string& name,
                                           const std::vector<std::string>& candidates) {
    return format_undefined(std::string(zevo::errors::ko::UndefinedVariable.message) + ": '", name, candidates);
}

std::string zevo_format_undefined_function(const std::string& name,
                                           const std::vector<std::string>& candidates) {
    return format_undefined(std::string(zevo::errors::ko::UndefinedFunction.message) + ": '", name, candidates);
}
