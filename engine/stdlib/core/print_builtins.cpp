// print, print_n, input and silent: the script's standard streams.

#include <iostream>
#include <string>

#include "stdlib/core/checkers.h"
#include "stdlib/core/core_builtins.h"
#include "stdlib/core/named_entry.h"

namespace ZevoStd {

namespace {

// Joins the display texts with nothing between them into one reused buffer,
// so a print costs one stream write and no per-call allocation once warm.
void write_joined(const Value* args, int argc, bool newline) {
    static thread_local std::string buffer;
    buffer.clear();
    for (int i = 0; i < argc; ++i) args[i].append_to(buffer);
    if (newline) buffer.push_back('\n');
    if (!buffer.empty()) std::cout.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // Keep one long line from pinning a large buffer for the whole run.
    if (buffer.capacity() > (1u << 16)) std::string().swap(buffer);
}

constexpr BuiltinEntry kEntries[] = {
    {"print", b_print, "print(value, ...)",
     "Writes values with a newline."},
    {"print_n", b_print_n, "print_n(value, ...)",
     "Writes values without a trailing newline."},
    {"print_no_nl", b_print_n},
    {"input", b_input, "input([prompt])",
     "Reads one line from stdin."},
    {"console_input", b_input, "console_input([prompt])",
     "Reads one line from stdin after an optional prompt."},
    {"console_read_line", b_input, "console_read_line([prompt])",
     "Reads one line from stdin after an optional prompt."},
    {"console_readline", b_input, "console_readline([prompt])",
     "Alias for console_read_line([prompt])."},
    {"console_readLine", b_input, "console_readLine([prompt])",
     "Alias for console_read_line([prompt])."},
    {"console_prompt", b_input, "console_prompt([prompt])",
     "Alias for console_read_line([prompt])."},
    named<"silent", b_silent, 0, 1>("silent([on|off])",
        "Compatibility no-op for old console examples."),
};

}  // namespace

Value b_print(const Value* args, int argc, int) {
    write_joined(args, argc, true);
    return Value::nil();
}

Value b_print_n(const Value* args, int argc, int) {
    write_joined(args, argc, false);
    return Value::nil();
}

Value b_input(const Value* args, int argc, int) {
    if (argc >= 1) {
        std::string prompt = args[0].to_str();
        std::cout.write(prompt.data(), static_cast<std::streamsize>(prompt.size()));
        std::cout.flush();
    }
    // Once input has ended (or failed) the stream stays in that state and
    // every later call answers the empty string without waiting.
    std::string line;
    if (!std::cin.good() || !std::getline(std::cin, line)) return Value::string(std::string());
    return Value::string(std::move(line));
}

Value b_silent(const char*, const Value*, int, int) {
    return Value::nil();
}

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> print_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
