#include "stdlib/console/console_state.h"

#include <ostream>
#include <vector>

namespace ZevoStd {

namespace {

// Function-local so the first use, from any thread, builds them.
std::vector<std::string>& groups() {
    static std::vector<std::string> stack;
    return stack;
}

}  // namespace

std::mutex& console_state_mutex() {
    static std::mutex m;
    return m;
}

std::size_t console_group_depth_locked() { return groups().size(); }

void console_group_push_locked(std::string label) { groups().push_back(std::move(label)); }

void console_group_pop_locked() {
    if (!groups().empty()) groups().pop_back();
}

void console_append_indent(std::string& out) {
    std::size_t depth;
    {
        std::lock_guard<std::mutex> lock(console_state_mutex());
        depth = console_group_depth_locked();
    }
    out.append(2 * depth, ' ');
}

namespace {

// One reused buffer per thread, so a console line costs one stream write and
// no allocation once warm.
std::string& line_buffer() {
    static thread_local std::string line;
    line.clear();
    return line;
}

void finish_line(std::ostream& stream, std::string& line) {
    line.push_back('\n');
    stream.write(line.data(), static_cast<std::streamsize>(line.size()));
    // Keep one long line from pinning a large buffer for the whole run.
    if (line.capacity() > (1u << 16)) std::string().swap(line);
}

}  // namespace

void console_write_line(std::ostream& stream, std::string_view text) {
    std::string& line = line_buffer();
    console_append_indent(line);
    line.append(text);
    finish_line(stream, line);
}

void console_write_joined_line(std::ostream& stream, const Value* args, int end, int start) {
    std::string& line = line_buffer();
    console_append_indent(line);
    console_join_append(line, args, end, start);
    finish_line(stream, line);
}

void console_join_append(std::string& out, const Value* args, int end, int start) {
    for (int i = start; i < end; ++i) {
        if (i > start) out.push_back(' ');
        args[i].append_to(out);
    }
}

std::string console_join(const Value* args, int end, int start) {
    std::string out;
    console_join_append(out, args, end, start);
    return out;
}

void console_sanitize(std::string& text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
}

std::string console_cell_text(const Value& v) {
    std::string text = v.to_str();
    console_sanitize(text);
    return text;
}

}  // namespace ZevoStd
