#pragma once
// Captured program output made fit for a machine-readable report: strict
// JSON readers refuse ill-formed UTF-8.

#include <string>
#include <string_view>

namespace ZevoStd {

// Every ill-formed UTF-8 sequence (a stray continuation byte, a cut or
// overlong sequence, a surrogate, a value past U+10FFFF) becomes U+FFFD;
// well-formed text comes back unchanged.
std::string utf8_repaired(std::string_view text);

}  // namespace ZevoStd
