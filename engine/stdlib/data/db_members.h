#pragma once
// The members of `db` that completion shows, in its order. Each calls
// db_<member>, so the rows name no builtin.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kDb = std::to_array<ModuleMember>({
    {"set", "", "db.set(path, key, value)"},
    {"get", "", "db.get(path, key, [default])"},
    {"has", "", "db.has(path, key)"},
    {"delete", "", "db.delete(path, key)"},
    {"keys", "", "db.keys(path)"},
    {"all", "", "db.all(path)"},
    {"insert", "", "db.insert(path, row)"},
    {"find", "", "db.find(path, criteria)"},
    {"count", "", "db.count(path, [criteria])"},
    {"update", "", "db.update(path, criteria, changes)"},
    {"remove", "", "db.remove(path, criteria)"},
    {"query", "", "db.query(path, [criteria], [options])"},
});

}  // namespace ZevoStd::members
