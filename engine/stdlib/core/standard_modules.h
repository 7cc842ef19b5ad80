#pragma once
// The standard modules, one line each: the name `use` binds, its member
// table, how a member call finds its builtin, the other names the module
// is `use`d as, and its completion row. The VM's member map, the module and
// alias lists, the member signatures and the editor's module rows are read
// off this list; completion offers the modules in its order. Header-only
// and free of engine types: the package manager compiles it too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "stdlib/ai/llm_members.h"
#include "stdlib/ai/rag_members.h"
#include "stdlib/ai/tool_members.h"
#include "stdlib/async/async_members.h"
#include "stdlib/autograd/autograd_members.h"
#include "stdlib/collections/array_members.h"
#include "stdlib/collections/dict_members.h"
#include "stdlib/collections/set_members.h"
#include "stdlib/collections/stream_members.h"
#include "stdlib/console/console_members.h"
#include "stdlib/console/log_members.h"
#include "stdlib/core/cli_members.h"
#include "stdlib/core/datetime_members.h"
#include "stdlib/core/math_members.h"
#include "stdlib/core/module_member.h"
#include "stdlib/core/regex_members.h"
#include "stdlib/core/string_members.h"
#include "stdlib/core/vector_members.h"
#include "stdlib/data/crypto_members.h"
#include "stdlib/data/db_members.h"
#include "stdlib/data/json_members.h"
#include "stdlib/data/random_members.h"
#include "stdlib/graphics/graphics3d_members.h"
#include "stdlib/host/ffi_members.h"
#include "stdlib/host/fs_members.h"
#include "stdlib/host/os_members.h"
#include "stdlib/host/path_members.h"
#include "stdlib/host/plugin_members.h"
#include "stdlib/host/python_members.h"
#include "stdlib/media/media_members.h"
#include "stdlib/nn/dataset_members.h"
#include "stdlib/nn/nn_members.h"
#include "stdlib/nn/tokenizer_members.h"
#include "stdlib/tensor/tensor_members.h"
#include "stdlib/test/test_members.h"
#include "stdlib/web/http_members.h"

namespace ZevoStd {

// How a member call finds its flat builtin.
enum class MemberRule : std::uint8_t {
    listed,      // the table's row; nothing for other members
    file_paths,  // listed, and a member "file_*" or "path_*" calls itself
    same_name,   // the member is the builtin's name
    prefixed,    // the prefix, unless the member already begins with it
};

// A completion row. Offered without a detail, it reads
// "stdlib module (use NAME)".
struct CompletionRow {
    bool offered = false;
    std::string_view detail = {};
};
inline constexpr CompletionRow kPlainRow{true};

// Another name a module is `use`d as. Matched whole and case-sensitively.
struct ModuleAlias {
    std::string_view written;
    CompletionRow completion = {};
    // normalize_module_alias (and so hover) leaves this spelling as written.
    bool kept_by_catalogue = false;
};

struct StandardModule {
    std::string_view name;
    std::span<const ModuleMember> members;
    MemberRule rule = MemberRule::listed;
    std::string_view prefix = {};             // prefixed only
    std::array<ModuleAlias, 2> aliases = {};  // unused slots are empty
    CompletionRow completion = kPlainRow;
};

namespace standard_modules_detail {
using enum MemberRule;
namespace m = members;
inline constexpr CompletionRow kNoRow{};
constexpr CompletionRow row(std::string_view detail) { return {true, detail}; }

inline constexpr auto kList = std::to_array<StandardModule>({
    {.name = "array", .members = m::kArray},
    {.name = "set", .members = m::kSet},
    {.name = "math", .members = m::kMath, .rule = same_name},
    {.name = "path", .members = m::kPath},
    {.name = "string", .members = m::kString},
    {.name = "cli", .members = m::kCli},
    {.name = "json", .members = m::kJson, .aliases = {{{"data"}}}},
    {.name = "dict", .members = m::kDict, .completion = kNoRow},
    {.name = "fs", .members = m::kFs, .rule = file_paths, .aliases = {{{"filesystem"}, {"file"}}}},
    {.name = "regex", .members = m::kRegex},
    {.name = "datetime", .members = m::kDatetime, .aliases = {{{"time"}}}},
    {.name = "crypto", .members = m::kCrypto},
    {.name = "db", .members = m::kDb, .rule = prefixed, .prefix = "db_"},
    {.name = "log", .members = m::kLog, .aliases = {{{"logging"}}}},
    {.name = "console", .members = m::kConsole, .completion = row("global console API and stdlib module")},
    {.name = "http", .members = m::kHttp, .aliases = {{{"web"}}}},
    {.name = "async", .members = m::kAsync},
    {.name = "test", .members = m::kTest, .aliases = {{{"testing"}}}},
    {.name = "random", .members = m::kRandom, .aliases = {{{"rng"}}}},
    {.name = "os", .members = m::kOs},
    {.name = "python", .members = m::kPython, .aliases = {{{"py"}}},
     .completion = row("interop stdlib module (use python)")},
    {.name = "ffi", .members = m::kFfi, .completion = row("interop stdlib module (use ffi)")},
    {.name = "plugin", .members = m::kPlugin, .completion = row("interop stdlib module (use plugin)")},
    {.name = "vector", .members = m::kVector, .completion = row("AI stdlib module (use vector)")},
    {.name = "graphics3d", .members = m::kGraphics3d,
     .aliases = {{{"g3d", {}, true}, {"graphics", {}, true}}},
     .completion = row("3D math and mesh stdlib module (use graphics3d)")},
    {.name = "rag", .members = m::kRag, .completion = row("AI stdlib module (use rag)")},
    {.name = "tensor", .members = m::kTensor, .completion = row("AI stdlib module (use tensor)")},
    {.name = "nn", .members = m::kNn,
     .aliases = {{{"ai", row("alias for the native neural-network module (use ai)")}}},
     .completion = row("native neural-network module (use nn)")},
    {.name = "autograd", .members = m::kAutograd, .rule = prefixed, .prefix = "autograd_",
     .completion = row("native contiguous tensors and automatic differentiation (use autograd)")},
    {.name = "tokenizer", .members = m::kTokenizer, .rule = prefixed, .prefix = "tokenizer_",
     .completion = row("native bounded UTF-8 byte tokenizer (use tokenizer)")},
    {.name = "dataset", .members = m::kDataset, .rule = prefixed, .prefix = "dataset_",
     .completion = row("streaming packed-token training dataset loader (use dataset)")},
    {.name = "media", .members = m::kMedia, .rule = prefixed, .prefix = "media_",
     .completion = row("safe video-to-ASCII text frame conversion (use media)")},
    {.name = "stream", .members = m::kStream, .completion = row("automation stdlib module (use stream)")},
    {.name = "tool", .members = m::kTool, .completion = row("automation stdlib module (use tool)")},
    {.name = "llm", .members = m::kLlm, .completion = row("AI stdlib module (use llm)")},
});
}  // namespace standard_modules_detail

inline constexpr std::span<const StandardModule> kStandardModules = standard_modules_detail::kList;

// The module that `name` names, as written or through an alias; null for
// any other name.
constexpr const StandardModule* find_standard_module(std::string_view name) {
    for (const StandardModule& mod : kStandardModules) {
        if (name == mod.name) return &mod;
        for (const ModuleAlias& a : mod.aliases)
            if (!a.written.empty() && name == a.written) return &mod;
    }
    return nullptr;
}

// The number of aliases over all modules.
constexpr std::size_t standard_module_alias_count() {
    std::size_t n = 0;
    for (const StandardModule& mod : kStandardModules)
        for (const ModuleAlias& a : mod.aliases) n += !a.written.empty();
    return n;
}

// Names are unique across modules and aliases; a member occurs once per
// table and has a text or (listed modules) a builtin; a derived rule needs
// no builtin, and only prefixed modules have a prefix. So no order of rows
// decides a lookup.
constexpr bool standard_modules_well_formed() {
    std::array<std::string_view, kStandardModules.size() + standard_module_alias_count()> names{};
    std::size_t n = 0;
    for (const StandardModule& mod : kStandardModules) {
        names[n++] = mod.name;
        for (const ModuleAlias& a : mod.aliases)
            if (!a.written.empty()) names[n++] = a.written;
        const bool listed = mod.rule == MemberRule::listed || mod.rule == MemberRule::file_paths;
        if ((mod.rule == MemberRule::prefixed) == mod.prefix.empty()) return false;
        for (std::size_t i = 0; i < mod.members.size(); ++i) {
            const ModuleMember& row = mod.members[i];
            if (row.member.empty() || listed == row.flat.empty()) return false;
            if (!listed && row.signature.empty()) return false;
            for (std::size_t j = i + 1; j < mod.members.size(); ++j)
                if (row.member == mod.members[j].member) return false;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (names[i] == names[j]) return false;
    return true;
}
static_assert(standard_modules_well_formed());

}  // namespace ZevoStd
