#include "stdlib/core/registry.h"

#include <atomic>

#include "stdlib/core/builtin_modules.h"

namespace ZevoStd {

namespace {

// FNV-1a: the names are short, and this runs once per name at start-up.
std::size_t name_hash(std::string_view name) noexcept {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// A short run names a handful of builtins: walking the lists for each costs
// less than hashing all of them into the table, and the table's pages stay
// untouched. Past this many lookups the table is built and used.
constexpr int kScannedLookups = 8;
std::atomic<int> scans_left{kScannedLookups};
std::atomic<bool> table_built{false};

BuiltinTable build_table() {
    std::size_t count = 0;
    for (auto module : builtin_modules()) count += module().size();
    BuiltinTable map(count);
    for (auto module : builtin_modules())
        for (const BuiltinEntry& e : module()) map.insert(e.name, e.fn);
    return map;
}

}  // namespace

BuiltinTable::BuiltinTable(std::size_t capacity) {
    entries_.reserve(capacity);
    std::size_t slots = 16;
    while (slots < 2 * capacity) slots *= 2;  // at most half full
    index_.assign(slots, 0);
}

BuiltinTable::const_iterator BuiltinTable::find(std::string_view name) const noexcept {
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = name_hash(name) & mask;; i = (i + 1) & mask) {
        const std::uint32_t at = index_[i];
        if (at == 0) return end();
        if (entries_[at - 1].first == name) return entries_.begin() + (at - 1);
    }
}

void BuiltinTable::insert(std::string_view name, BuiltinFn fn) {
    if (2 * (entries_.size() + 1) > index_.size()) {
        // More names than the room asked for: rebuild twice as large.
        BuiltinTable larger(2 * (entries_.size() + 1));
        for (const value_type& e : entries_) larger.insert(e.first, e.second);
        *this = std::move(larger);
    }
    const std::size_t mask = index_.size() - 1;
    std::size_t i = name_hash(name) & mask;
    for (; index_[i] != 0; i = (i + 1) & mask)
        if (entries_[index_[i] - 1].first == name) return;
    entries_.emplace_back(name, fn);
    index_[i] = static_cast<std::uint32_t>(entries_.size());
}

const BuiltinTable& table() {
    static const BuiltinTable map = [] {
        BuiltinTable built = build_table();
        table_built.store(true, std::memory_order_release);
        return built;
    }();
    return map;
}

BuiltinFn scan_builtin(std::string_view name) noexcept {
    for (auto module : builtin_modules())
        for (const BuiltinEntry& e : module())
            if (e.name == name) return e.fn;
    return nullptr;
}

std::vector<std::string> names() {
    const BuiltinTable& map = table();
    std::vector<std::string> out;
    out.reserve(map.size());
    for (const auto& entry : map) out.emplace_back(entry.first);
    return out;
}

BuiltinFn find_builtin(std::string_view name) {
    if (!table_built.load(std::memory_order_acquire) &&
        scans_left.fetch_sub(1, std::memory_order_relaxed) > 0)
        return scan_builtin(name);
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
