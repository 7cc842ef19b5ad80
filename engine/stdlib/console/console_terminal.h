#pragma once
// The terminal answers shared by console_size and console_status.

class GCDict;

namespace ZevoStd {

// Sets "width", "height" and "is_tty" in d from standard output.
void console_put_terminal_size(GCDict* d);

}  // namespace ZevoStd
