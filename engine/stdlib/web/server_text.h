#pragma once
// Small text helpers of the local HTTP servers.

#include <string>

namespace ZevoStd {

// The text as a PowerShell single-quoted literal: a quote, the text with
// every single quote doubled, a quote. Kept for hosts that start the servers
// through PowerShell; nothing here does.
std::string ps_single_quote(const std::string& text);

// The first line (cut at each line feed; a last piece without one counts)
// that is not empty once the six ASCII white-space bytes are trimmed from
// both ends, trimmed; "" when there is none.
std::string first_nonempty_line(const std::string& text);

}  // namespace ZevoStd
