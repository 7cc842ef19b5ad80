#pragma once
// The members of `path` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kPath = std::to_array<ModuleMember>({
    {"join", "path_join", "path.join(part, ...)"},
    {"basename", "path_basename", "path.basename(path)"},
    {"dirname", "path_dirname", "path.dirname(path)"},
    {"ext", "path_ext", "path.ext(path)"},
    {"stem", "path_stem", "path.stem(path)"},
    {"normalize", "path_normalize", "path.normalize(path)"},
    {"abs", "path_abs", "path.abs(path)"},
    {"relative", "path_relative", "path.relative(path, [base])"},
    {"path_join", "path_join"},
    {"path_basename", "path_basename"},
    {"path_dirname", "path_dirname"},
    {"path_ext", "path_ext"},
    {"path_stem", "path_stem"},
    {"path_normalize", "path_normalize"},
    {"path_abs", "path_abs"},
    {"path_relative", "path_relative"},
});

}  // namespace ZevoStd::members
