#pragma once
// Recovering a lost registry token with the account's recovery code.

#include <string_view>

namespace ZevoPkg {

// 8 to 256 bytes, holding no double quote, CR or LF: acceptable as a
// recovery code or a proposed token.
bool cli_secret_safe(std::string_view text);

}  // namespace ZevoPkg
