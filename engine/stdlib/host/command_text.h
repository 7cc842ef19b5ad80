// Preparing command text for /bin/sh: the check of a builtin's command
// argument and the quoting of one argument.
#pragma once

#include <string>

#include "vm/value.h"

namespace ZevoStd {

// The command argument as text. Throws JitThrow "<name>(): command must not
// be empty", "<name>(): command contains unsupported newline characters" (CR
// or LF) or "<name>(): command contains unsupported characters" (a zero
// byte, which would cut the command short), or need_str's message.
std::string checked_command_text(const char* name, const Value& value, int index, int line);

// POSIX shell quoting: a text of only ASCII letters, digits and + - . / : @ _
// = , comes back unchanged, the empty text as '', anything else between
// single quotes with each ' written '\''. The shell reads the result as
// exactly the given bytes: nothing inside is expanded.
std::string shell_quote_arg(const std::string& text);

}  // namespace ZevoStd
