#pragma once
// Text placed inside HTML and XML markup.

#include <string>
#include <string_view>

namespace ZevoPkg {

// & < > " and ' as their entities (&#39; for the single quote); every other
// byte as it is.
std::string html_escape(std::string_view text);

}  // namespace ZevoPkg
