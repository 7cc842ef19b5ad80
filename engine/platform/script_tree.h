// Walking a source tree for the language server's workspace index: every
// entry below a folder with its name and kind, without entering links to
// folders or folders that may not be read. Failures never throw.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct ZevoTreeEntry {
    std::string path;       // as walked from the root, '/' between names
    std::string name;       // the last component
    bool is_directory = false;
    bool is_regular = false;  // by what a link names
};

enum class ZevoTreeStep { next, skip_folder, stop };

// Calls visit for every entry below root, in the order the directory
// listings give. False when root is missing, not a folder or cannot be
// walked at all; a failure while advancing ends the walk quietly.
bool zevo_walk_tree(const std::string& root, const std::function<ZevoTreeStep(const ZevoTreeEntry&)>& visit);

// path made absolute against the current folder, '/' separators, not
// resolved through links; path itself when that fails.
std::string zevo_absolute_generic(const std::string& path);
