#include "stdlib/core/registry.h"

#include "stdlib/core/builtin_modules.h"

namespace ZevoStd {

namespace {

BuiltinTable build_table() {
    std::size_t count = 0;
    for (auto module : builtin_modules()) count += module().size();
    BuiltinTable map;
    map.reserve(count);
    for (auto module : builtin_modules()) {
        for (const BuiltinEntry& e : module()) map.emplace(std::string(e.name), e.fn);
    }
    return map;
}

}  // namespace

const BuiltinTable& table() {
    static const BuiltinTable map = build_table();
    return map;
}

std::vector<std::string> names() {
    const BuiltinTable& map = table();
    std::vector<std::string> out;
    out.reserve(map.size());
    for (const auto& entry : map) out.push_back(entry.first);
    return out;
}

BuiltinFn find_builtin(std::string_view name) {
    const BuiltinTable& map = table();
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

bool try_dispatch(const std::string& name, const Value* args, int argc, int line, Value& out) {
    BuiltinFn fn = find_builtin(name);
    if (!fn) return false;
    out = fn(args, argc, line);
    return true;
}

}  // namespace ZevoStd
