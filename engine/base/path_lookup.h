// Finding a program along PATH, the way a shell would, for `which`,
// `cmd_exists` and every subsystem that must locate an outside program.
#pragma once

#include <string>
#include <vector>

namespace ZevoStd {

// The full path of the first regular file the name names: the name itself
// when it holds a slash or backslash (relative to the current directory),
// else in each PATH entry in order, an empty entry meaning the current
// directory. Absolute, lexically normal; "" when nothing matches or the name
// is empty. Directories never match; the execute bit is not looked at.
std::string find_command_on_path(const std::string& name);

// A PATH value split at ':', every piece kept as written (empty ones too);
// "" gives one empty piece.
std::vector<std::string> split_path_list(const std::string& text);

// The texts tried after the name: only the bare name here, since programs
// carry no executable suffixes on this system.
std::vector<std::string> executable_suffixes_for(const std::string& name);

}  // namespace ZevoStd
