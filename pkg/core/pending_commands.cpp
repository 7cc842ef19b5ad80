// Commands whose subsystems are not part of this build yet. Each is
// reachable from the command table by its name and says so plainly; a
// subsystem that lands removes its entries here.
#include <string>

#include "core/commands.h"
#include "core/console_lines.h"

namespace ZevoPkg {

namespace {

int not_available(const std::string& word) {
    err(word + " is not available in this build");
    return 1;
}

}  // namespace

int cmd_ci(const Args& args) { return not_available(args[1]); }
int cmd_release(const Args& args) { return not_available(args[1]); }

}  // namespace ZevoPkg
