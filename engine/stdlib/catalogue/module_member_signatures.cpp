#include "stdlib/catalogue/module_member_signatures.h"

#include <span>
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

struct ModuleList {
    std::string_view name;
    std::span<const MemberSignature> rows;
};

// Compared in this order; the three names of graphics3d share one list.
constexpr ModuleList kModules[] = {
    {"array", member_signatures::kArray},
    {"set", member_signatures::kSet},
    {"math", member_signatures::kMath},
    {"string", member_signatures::kString},
    {"json", member_signatures::kJson},
    {"dict", member_signatures::kDict},
    {"regex", member_signatures::kRegex},
    {"random", member_signatures::kRandom},
    {"datetime", member_signatures::kDatetime},
    {"crypto", member_signatures::kCrypto},
    {"db", member_signatures::kDb},
    {"os", member_signatures::kOs},
    {"path", member_signatures::kPath},
    {"python", member_signatures::kPython},
    {"ffi", member_signatures::kFfi},
    {"plugin", member_signatures::kPlugin},
    {"cli", member_signatures::kCli},
    {"log", member_signatures::kLog},
    {"console", member_signatures::kConsole},
    {"fs", member_signatures::kFs},
    {"http", member_signatures::kHttp},
    {"async", member_signatures::kAsync},
    {"test", member_signatures::kTest},
    {"vector", member_signatures::kVector},
    {"graphics3d", member_signatures::kGraphics3d},
    {"g3d", member_signatures::kGraphics3d},
    {"graphics", member_signatures::kGraphics3d},
    {"rag", member_signatures::kRag},
    {"tensor", member_signatures::kTensor},
    {"nn", member_signatures::kNn},
    {"autograd", member_signatures::kAutograd},
    {"tokenizer", member_signatures::kTokenizer},
    {"dataset", member_signatures::kDataset},
    {"media", member_signatures::kMedia},
    {"stream", member_signatures::kStream},
    {"tool", member_signatures::kTool},
    {"llm", member_signatures::kLlm},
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
    for (const ModuleList& list : kModules) {
        if (folded != list.name) continue;
        out.reserve(list.rows.size());
        for (const MemberSignature& row : list.rows) out.emplace_back(row.member, row.signature);
        break;
    }
    return out;
}

}  // namespace ZevoStd
