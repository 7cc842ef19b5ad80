/*
 * Checks how a module and member pair, as written in a script, turns into the flat name of a
 * builtin. A table of single pairs fixes the irregular cases, then loops over the module and alias
 * tables make sure that each listed entry resolves and that no standard module is without a rule.
 * The last tests use the same names in a VM: first as candidates for spelling suggestions in error
 * messages, then through a script whose `use` statements bind module objects.
 */
#include "vm/module_members.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "stdlib/core/registry.h"
#include "stdlib/core/standard_modules.h"
#include "vm/stdlib_names.h"
#include "vm/vm.h"
#include "vm_test_support.h"

namespace {

using zevo::vm::module_builtin_name;

TEST(ModuleMembers, MapsMembersToFlatNames) {
    // An entry may shorten a prefixed builtin (`sum` for `array_sum`), name an unprefixed one
    // (`slice`) or repeat the flat name in full (`array_sum`). Prefix modules need no list: they
    // put the module name before whatever they get, so even an empty member of `dataset` gives
    // `dataset_`, while listed modules answer unknown members with an empty string.
    struct Case {
        const char* module;
        const char* member;
        const char* flat;  // "" when the pair has none
    } cases[] = {
        // The three kinds of list entry.
        {"array", "sum", "array_sum"},
        {"array", "slice", "slice"},
        {"array", "array_sum", "array_sum"},
        {"json", "parse", "json_parse"},
        // Irregular pairs.
        {"array", "index", "indexOf"},
        {"array", "index_of", "indexOf"},
        {"array", "len", "length"},
        {"array", "size", "length"},
        {"array", "copy", "clone"},
        {"array", "average", "array_avg"},
        {"array", "chunks", "array_chunk"},
        {"string", "chunks", "text_chunks"},
        {"string", "sub", "substring"},
        {"string", "starts_with", "startsWith"},
        {"os", "cmd", "async_cmd"},
        {"os", "run", "cmd_run"},
        {"os", "name", "os_name"},
        {"async", "scope", "async_scope_open"},
        {"async", "zevo", "async_zevo"},
        {"test", "eq", "assert_eq"},
        {"test", "neq", "assert_ne"},
        {"test", "summary", "test_summary"},
        {"crypto", "status_ok", "http_status_ok"},
        {"crypto", "random_hex", "crypto_random_hex"},
        {"json", "get_path", "dict_get_path"},
        {"json", "to_json_schema", "schema_to_json_schema"},
        {"vector", "transform4", "vec3_transform4"},
        {"vector", "vector3", "vec3"},
        {"llm", "tool_schemas", "llm_tools"},
        {"plugin", "manifest", "plugin_load_manifest"},
        {"console", "readLine", "console_read_line"},
        {"console", "readline", "console_readline"},
        {"console", "console_readLine", "console_readLine"},
        {"console", "setColour", "console_set_color"},
        {"console", "input", "input"},
        {"regex", "groups", "regex_capture"},
        {"regex", "captures", "regex_captures"},
        {"random", "uuid", "uuid_v4"},
        {"cli", "parse", "cli_parse"},
        {"datetime", "timestamp", "timestamp"},
        // Aliases are canonicalised first.
        {"logging", "warning", "log_warn"},
        {"logging", "warn", "log_warn"},
        {"log", "warning", "log_warn"},
        {"graphics", "transform", "mesh_transform4"},
        {"g3d", "transform", "mesh_transform4"},
        {"time", "now", "datetime_now"},
        {"data", "parse", "json_parse"},
        {"web", "get", "http_get"},
        {"rng", "int", "random_int"},
        {"py", "eval", "python_eval"},
        {"ai", "mlp", "nn_mlp"},
        {"testing", "approx", "assert_approx"},
        {"file", "read", "file_read"},
        {"filesystem", "join", "path_join"},
        // fs: its list, then "file_" and "path_" members as written.
        {"fs", "read", "file_read"},
        {"fs", "remove", "file_delete"},
        {"fs", "mkdir", "mkdir"},
        {"fs", "file_read", "file_read"},
        {"fs", "path_join", "path_join"},
        {"fs", "file_anything", "file_anything"},
        {"fs", "foo", ""},
        {"fs", "file", ""},
        {"path", "file_read", ""},
        // math: the member is the name.
        {"math", "sqrt", "sqrt"},
        {"math", "len", "len"},
        {"math", "exit", "exit"},
        // Prefix modules.
        {"db", "query", "db_query"},
        {"db", "db_query", "db_query"},
        {"media", "db_query", "media_db_query"},
        {"autograd", "tensor", "autograd_tensor"},
        {"tokenizer", "tokenizer_encode", "tokenizer_encode"},
        {"dataset", "", "dataset_"},
        // Nothing for unknown members or modules; matching is exact.
        {"array", "foo", ""},
        {"array", "Sum", ""},
        {"array", "", ""},
        {"Array", "sum", ""},
        {"nomodule", "sum", ""},
        {"", "", ""},
        {"logging ", "warn", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(module_builtin_name(c.module, c.member), c.flat) << c.module << "." << c.member;
        // The VM offers the same mapping as a static method, and the two must agree for every
        // pair.
        EXPECT_EQ(JitVM::module_builtin_name(c.module, c.member), c.flat) << c.module << "." << c.member;
    }
}

// True for modules that carry a member list. The `file_paths` rule belongs here as well because it
// looks in its list before accepting members by their `file_` or `path_` prefix.
bool is_listed(const ZevoStd::StandardModule& mod) {
    return mod.rule == ZevoStd::MemberRule::listed || mod.rule == ZevoStd::MemberRule::file_paths;
}

TEST(ModuleMembers, ListSizesAndEveryPairResolves) {
    // These counts are fixed on purpose, so adding or removing a member means changing the number
    // here too.
    const std::map<std::string_view, std::size_t> expected_sizes = {
        {"array", 36},  {"set", 15},    {"random", 19}, {"string", 30},     {"regex", 17},  {"datetime", 15},
        {"crypto", 38}, {"cli", 5},     {"log", 21},    {"console", 120},   {"json", 39},   {"dict", 14},
        {"fs", 33},     {"path", 16},   {"os", 22},     {"http", 37},       {"async", 27},  {"test", 16},
        {"vector", 48}, {"graphics3d", 20}, {"rag", 8}, {"tensor", 38},     {"nn", 26},     {"stream", 28},
        {"tool", 14},   {"llm", 59},    {"python", 10}, {"ffi", 4},         {"plugin", 11},
    };
    std::map<std::string_view, std::size_t> sizes;
    for (const ZevoStd::StandardModule& mod : ZevoStd::kStandardModules) {
        if (!is_listed(mod)) continue;
        // `emplace` reports false when the key is already there, which exposes a module that
        // appears twice in the table.
        EXPECT_TRUE(sizes.emplace(mod.name, mod.members.size()).second) << "listed twice: " << mod.name;
        std::set<std::string_view> members;
        for (const ZevoStd::ModuleMember& p : mod.members) {
            // A member must be unique within its module; with two entries the flat name would
            // depend on which one the lookup found.
            EXPECT_TRUE(members.insert(p.member).second) << mod.name << "." << p.member;
            EXPECT_EQ(module_builtin_name(mod.name, p.member), p.flat) << mod.name << "." << p.member;
        }
    }
    // Comparing whole maps catches a missing or additional module as well as a wrong count.
    EXPECT_EQ(sizes, expected_sizes);
}

TEST(ModuleMembers, AliasesMapLikeTheirModule) {
    for (const StdlibModuleAlias& alias : kStdlibModuleAliases) {
        for (const ZevoStd::StandardModule& mod : ZevoStd::kStandardModules) {
            // Aliases of modules without a list skip this part, but the check after the loop still
            // covers them.
            if (mod.name != alias.canonical || !is_listed(mod)) continue;
            for (const ZevoStd::ModuleMember& p : mod.members)
                EXPECT_EQ(module_builtin_name(alias.written, p.member), p.flat) << alias.written << "." << p.member;
        }
        // Compares the two answers and does not demand an empty string, because a prefix module
        // builds a name from any member at all.
        EXPECT_EQ(module_builtin_name(alias.written, "no_such_member_xyz"),
                  module_builtin_name(alias.canonical, "no_such_member_xyz"))
            << alias.written;
    }
}

TEST(ModuleMembers, EveryStandardModuleHasARule) {
    // The lists, five prefix modules and math cover every standard module.
    std::set<std::string_view> listed;
    for (const ZevoStd::StandardModule& mod : ZevoStd::kStandardModules) {
        if (!is_listed(mod)) continue;
        EXPECT_TRUE(zevo_is_stdlib_module(std::string(mod.name))) << mod.name;
        listed.insert(mod.name);
    }
    const std::set<std::string_view> unlisted = {"math", "db", "autograd", "tokenizer", "dataset", "media"};
    for (std::string_view m : kStdlibModules) {
        // The inequality acts as an exclusive or: each standard module is either listed or in the
        // set above, never both and never neither.
        EXPECT_NE(listed.count(m) != 0, unlisted.count(m) != 0) << m;
        // `math` is left out because it returns the member unchanged, without a prefix.
        if (unlisted.count(m) && m != "math") {
            EXPECT_EQ(module_builtin_name(m, "x"), std::string(m) + "_x") << m;
        }
    }
    // Given the check in the loop, equal totals also rule out a name in the set above that is not
    // a standard module.
    EXPECT_EQ(listed.size() + unlisted.size(), kStdlibModules.size());
}

// The VM's suggestion candidates: defined globals of the running chunk in
// index order, class names, registry keys, then the VM's own names.
TEST(VmNames, CandidatesFromGlobalsClassesAndRegistry) {
    auto vm = std::make_unique<JitVM>();
    vm->classes["Point"].name = "Point";
    std::vector<std::string> names = vm->known_runtime_names();
    // The registry keys and the VM's own names form a fixed tail, so the tests below need to count
    // only what stands before it.
    const std::size_t tail = ZevoStd::table().size() + kVmBuiltinNames.size();
    ASSERT_EQ(names.size(), 1 + tail);  // no chunk: no globals
    EXPECT_EQ(names[0], "Point");
    EXPECT_EQ(names.back(), "type");

    JitChunk chunk;
    chunk.global_names = {"alpha", "beta", "gamma", "delta"};
    vm->globals.assign(4, Value::nil());
    // `beta` has a zero flag and `delta` has no flag at all; both count as undefined. Two globals
    // and one class therefore come before the tail.
    vm->global_defined = {1, 0, 1};  // delta lies beyond the flags
    vm->current_chunk = &chunk;
    names = vm->known_runtime_names();
    ASSERT_EQ(names.size(), 3 + tail);
    EXPECT_EQ(names[0], "alpha");
    EXPECT_EQ(names[1], "gamma");
    EXPECT_EQ(names[2], "Point");

    // `gamm` is one letter short of `gamma`, which is close enough for a suggestion.
    EXPECT_EQ(vm->format_undefined_variable("gamm", 3),
              "[E100] 정의되지 않은 변수: 'gamm'\n       혹시 'gamma' 를 쓰려고 했나요?");
    EXPECT_EQ(vm->format_undefined_function("Pont"),
              "[E101] 정의되지 않은 함수: 'Pont'\n       혹시 'Point' 를 쓰려고 했나요?");
    // Although the chunk knows the name `delta`, it is not a defined global and so not a
    // candidate, and the message ends without a suggestion.
    EXPECT_EQ(vm->format_undefined_variable("delta", 3), "[E100] 정의되지 않은 변수: 'delta'");
    EXPECT_TRUE(vm->is_stdlib_name("exit"));
    EXPECT_FALSE(vm->is_stdlib_name("fs"));
    // `chunk` was declared after `vm` and is destroyed first, so the pointer is cleared to keep
    // the VM from holding a dangling one.
    vm->current_chunk = nullptr;
}

// Adds nothing to VmTest; it only gives the test below a suite name of its own.
class ModuleObjectsRun : public zevo_vm_test::VmTest {};

// `use` binds module objects whose member calls go through the mapping.
TEST_F(ModuleObjectsRun, UseBindsModulesAndMembersCallFlatBuiltins) {
    // Using an unknown module raises no error by itself. The script fails only at its last line,
    // where the unbound name is read, so all earlier output must already be there.
    zevo_vm_test::RunOutcome r = zevo_vm_test::run_source(
        "use math\n"
        "use logging\n"
        "use g3d\n"
        "use nosuchmodule\n"
        "print(math.pi, \" \", math.e)\n"
        "print(logging.__module, \" \", logging.name, \" \", g3d.__module)\n"
        "print(math.sqrt(16))\n"
        "print(math.len())\n"
        "use json\n"
        "print(json.parse(\"[1, 2]\"))\n"
        "print(nosuchmodule)\n");
    // An alias keeps both names: `__module` gives the canonical module, `name` the word written in
    // the script.
    EXPECT_EQ(r.out,
              "3.141592653589793 2.718281828459045\n"
              "log logging graphics3d\n"
              "4\n"
              "4\n"  // "len" is no builtin: the dictionary's own entry count
              "[1, 2]\n");
    ASSERT_TRUE(r.threw);
    EXPECT_EQ(r.message, "[E100] 정의되지 않은 변수: 'nosuchmodule'");
}

}  // namespace
