#pragma once
// Call signatures of the standard modules' members, for completion after
// "module." and for signature help on a member call. Pure functions over
// constant data; nothing is cached between calls.

#include <string>
#include <utility>
#include <vector>

namespace ZevoStd {

// The canonical module name for an alias ("logging" gives "log"), the name
// itself otherwise. Exact and case-sensitive, no trimming. The aliases the
// module list keeps as written ("g3d", "graphics") are left as they are;
// module_member_signatures still answers them.
std::string normalize_module_alias(const std::string& name);

// (member, signature text) rows of a module, in their fixed order, after
// alias folding; empty when no module has that name.
std::vector<std::pair<std::string, std::string>> module_member_signatures(const std::string& module);

}  // namespace ZevoStd
