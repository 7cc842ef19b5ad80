/*
 * Compares each step with a variable read once, on the first call; SIGKILL skips all cleanup.
 */
#include "core/kill_points.h"

#include <csignal>
#include <string>

#include "core/host_text.h"

namespace ZevoPkg {

void kill_point(std::string_view step) {
    static const std::string wanted = getenv_utf8("ZEVO_PKG_TEST_KILL_AT");
    if (!wanted.empty() && wanted == step) std::raise(SIGKILL);
}

}  // namespace ZevoPkg
