#pragma once
// The refusals that keep a tree removal away from the file-system root, the
// current and parent directories and the temporary directory. Pure text, so
// it can be checked against any made-up current and temporary directories.

#include <string>
#include <string_view>

namespace ZevoStd {

struct RemoveTreeCheck {
    // The full refusal message, or null when the removal may go ahead.
    const char* refusal = nullptr;
    // The path's lexical normal form without a trailing separator: what
    // gets removed, so the path checked is the path removed (a link before
    // a final ".." cannot lead the removal elsewhere). Empty when the path
    // is relative and the current directory is unknown.
    std::string target;
};

// cwd and temp: the absolute current and temporary directories, "" when
// unknown (an unknown one refuses nothing). Trailing separators count for
// nothing on either side.
RemoveTreeCheck check_remove_tree(std::string_view path, std::string_view cwd, std::string_view temp);

}  // namespace ZevoStd
