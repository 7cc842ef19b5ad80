#pragma once
// The builtin registry: one flat, read-only map from a script name to the
// native function behind it. Built once from the per-module entry lists
// (modules_list.cpp) when a run has looked up more than a few names or lists
// them, and never changed afterwards, so callers may cache the function
// pointers it hands out for the life of the process.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vm/builtin_abi.h"
#include "vm/value.h"

namespace ZevoStd {

// The standard string hash, also usable with string_view keys so a lookup
// needs no temporary std::string. Hash values equal std::hash<std::string>.
struct BuiltinNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Every (name, function) pair, the first registration of a name winning,
// behind an open-addressed index: two allocations in all, and the names
// are the modules' own static strings, so start-up builds no node or string.
class BuiltinTable {
public:
    using value_type = std::pair<std::string_view, BuiltinFn>;
    using const_iterator = std::vector<value_type>::const_iterator;

    // Room for `capacity` names without growing.
    explicit BuiltinTable(std::size_t capacity);
    void insert(std::string_view name, BuiltinFn fn);

    const_iterator find(std::string_view name) const noexcept;
    std::size_t count(std::string_view name) const noexcept { return find(name) != end() ? 1 : 0; }
    std::size_t size() const noexcept { return entries_.size(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }

private:
    std::vector<value_type> entries_;
    std::vector<std::uint32_t> index_;  // entry position + 1, 0 when free; a power of two long
};

// The process-wide table; the first call builds it.
const BuiltinTable& table();

// A copy of every key, in the table's own (meaningless) iteration order.
std::vector<std::string> names();

// The function registered under name, or null. Byte-exact, no folding.
// This is the lookup to cache per call site.
BuiltinFn find_builtin(std::string_view name);

// The function of name's first registration, found by walking the module
// lists in order without the table: the answer find_builtin gives, and how
// it answers the first few lookups of a run before the table is built.
BuiltinFn scan_builtin(std::string_view name) noexcept;

// Calls the builtin registered under name and stores its result in out.
// Returns false, leaving out untouched, when no builtin has that name.
// Exceptions thrown by the builtin pass through unchanged (out unwritten).
bool try_dispatch(const std::string& name, const Value* args, int argc, int line, Value& out);

}  // namespace ZevoStd
