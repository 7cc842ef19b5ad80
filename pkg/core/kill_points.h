#pragma once
// A test seam for crash tests: a command that passes a named step kills
// itself there when ZEVO_PKG_TEST_KILL_AT names that step, so a test can
// stop it exactly between two changes on disk and check what a later
// command makes of the state left behind.

#include <string_view>

namespace ZevoPkg {

// Steps: "stage-filled" (a staged folder is complete, nothing replaced
// yet), "stage-swapped" (the new folder is in place, the old one not yet
// removed), "remove-aside" (a removed folder is renamed aside, not yet
// deleted), "publish-placed" (a published version is in place, the index
// not yet written).
void kill_point(std::string_view step);

}  // namespace ZevoPkg
