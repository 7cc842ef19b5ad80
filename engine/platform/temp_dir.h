// Scratch folders in the system's temporary folder, for work that is kept
// after the run (the caller removes them, or leaves them for the user).
#pragma once

#include <string>

// Creates "<temporary folder>/<prefix><six random characters>" with mode
// 0700 (mkdtemp) and returns its path; empty, with `error` set to the
// errno, when none could be made. The prefix must be one plain file name.
std::string zevo_make_temp_dir(const std::string& prefix, int& error);
