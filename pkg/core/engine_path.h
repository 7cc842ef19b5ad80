#pragma once
// Finding the engine program that commands start as a child.

#include <filesystem>
#include <string>

namespace ZevoPkg {

// ZEVO_ENGINE when set (taken as it is); else "./ZevoFinal" or
// "./ZevoEngine" in the current folder; else the first of the two in the
// current folder or one of its 4 nearest ancestors, as an absolute path;
// else the one beside the running zevopkg; else the bare name "ZevoFinal",
// which the child runner looks up along PATH.
std::string test_engine_path();

// The same search with the variable's value and zevopkg's own folder given,
// so it can be tried on any tree.
std::string find_engine_path(const std::string& env_value, const std::filesystem::path& own_folder);

}  // namespace ZevoPkg
