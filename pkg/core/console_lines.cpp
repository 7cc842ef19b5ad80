/*
 * Writes each message as one prefixed line, errors to standard error and the rest to standard
 * output.
 */
#include "core/console_lines.h"

#include <iostream>

namespace ZevoPkg {

void info(std::string_view message) { std::cout << "[info] " << message << '\n'; }
void ok(std::string_view message) { std::cout << "[OK] " << message << '\n'; }
void err(std::string_view message) { std::cerr << "[error] " << message << '\n'; }

}  // namespace ZevoPkg
