#pragma once
// The manifest a new project or package starts from.

#include <string>
#include <string_view>

namespace ZevoPkg {

// Name, version 0.1.0, main src/<name>.zevo and no dependencies.
std::string default_manifest(std::string_view name);

}  // namespace ZevoPkg
