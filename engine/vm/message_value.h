// A value as an error message quotes it: at most kMessageValueBytes bytes of
// its display text, cut at a character boundary and followed by "..." when
// the whole text is longer, so a huge value never makes a huge message.
#pragma once

#include <cstddef>
#include <string>

#include "vm/value.h"

inline constexpr std::size_t kMessageValueBytes = 200;

void zevo_append_message_value(std::string& out, Value v);
std::string zevo_message_value(Value v);
