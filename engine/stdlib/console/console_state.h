#pragma once
// The console state shared by the console builtins: one mutex over the
// group stack (and the counter, timer and profile tables), and the one
// routine that writes an indented console line. The mutex is never held
// while a stream is written.

#include <cstddef>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>

#include "vm/value.h"

namespace ZevoStd {

std::mutex& console_state_mutex();

// Open groups; the caller holds console_state_mutex.
std::size_t console_group_depth_locked();
void console_group_push_locked(std::string label);
void console_group_pop_locked();

// Appends the current indentation (two spaces per open group) to out.
void console_append_indent(std::string& out);

// Indentation, text, line feed, as one write. Does not flush.
void console_write_line(std::ostream& stream, std::string_view text);

// A console line of console_join(args, end, start), built in one buffer.
void console_write_joined_line(std::ostream& stream, const Value* args, int end, int start);

// Display texts of args[start..end) joined by single spaces; empty when
// start is not below end.
std::string console_join(const Value* args, int end, int start);
void console_join_append(std::string& out, const Value* args, int end, int start);

// Display text with every tab, line feed and carriage return made a space.
std::string console_cell_text(const Value& v);
void console_sanitize(std::string& text);

}  // namespace ZevoStd
