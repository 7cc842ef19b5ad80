#pragma once
// Captured program output made fit for a machine-readable report: strict
// JSON readers refuse ill-formed UTF-8, and a report is read by programs,
// not painted on a terminal.

#include <string>
#include <string_view>

namespace ZevoStd {

// Every ill-formed UTF-8 sequence (a stray continuation byte, a cut or
// overlong sequence, a surrogate, a value past U+10FFFF) becomes U+FFFD;
// well-formed text comes back unchanged.
std::string utf8_repaired(std::string_view text);

// utf8_repaired, after removing terminal control sequences: ESC [ ... final
// byte (colours, cursor moves) and ESC ] ... BEL or ESC \. Any other ESC byte
// stays, for the JSON writer to escape.
std::string report_text(std::string_view text);

}  // namespace ZevoStd
