#pragma once
// The listings a registry keeps beside its packages (owners, yanks): from
// an HTTP registry's API, else from the local folder's file of that name.

#include <string>
#include <string_view>

namespace ZevoPkg {

// GET <url>/api/<word> (no token) when ZEVO_REGISTRY_URL is set: false
// after "HTTP registry <word> not reachable at <url>/api/<word>" when the
// answer is empty. Else the local registry's "<word>.json", empty when
// missing. `http` tells which was read.
bool read_registry_listing(std::string_view word, std::string& text, bool& http);

}  // namespace ZevoPkg
