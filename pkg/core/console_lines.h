#pragma once
// The three kinds of console line every command writes. None flushes: a
// child program is started only after standard output has been flushed.

#include <string_view>

namespace ZevoPkg {

void info(std::string_view message);  // "[info] " on standard output
void ok(std::string_view message);    // "[OK] " on standard output
void err(std::string_view message);   // "[error] " on standard error

}  // namespace ZevoPkg
