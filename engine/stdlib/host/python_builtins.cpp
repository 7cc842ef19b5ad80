// The Python bridge: python_available, python_executable, python_eval,
// python_call and python_call_json. Each run writes its program to a
// private temporary file (created exclusively, mode 0600, removed on every
// way out) and waits for Python on the script thread.

#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/path_lookup.h"
#include "platform/child_capture.h"
#include "platform/temp_file.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/data/json_io.h"
#include "stdlib/host/python_bridge.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void fail(std::string message, int line) {
    throw JitThrow(std::move(message), line);
}

// Runs the program in a fresh temporary file. A file that cannot be made or
// written is the builtin's error: running Python on it would report the
// failure as an empty result.
std::string run_program(const char* name, const char* prefix, const std::vector<std::string>& python,
                        const std::string& program, bool with_stderr, int line) {
    std::optional<ZevoTempFile> file;
    try {
        file.emplace(prefix, ".py");
    } catch (const std::runtime_error& e) {
        fail(std::string(name) + "(): cannot write the Python program: " + e.what(), line);
    }
    if (!file->write_all(program) || !file->close())
        fail(std::string(name) + "(): cannot write the Python program: " + file->path(), line);
    std::vector<std::string> argv = python;
    argv.push_back(file->path());
    return with_stderr ? zevo_run_argv_capture_merged(argv).output : zevo_run_argv_capture(argv).output;
}

// The JSON text of an optional argument: its own text for a string, the
// writer's for the accepted container, the fallback when absent or nil.
std::string json_argument(const Value* args, int argc, int index, bool want_dict, const char* fallback,
                          const std::string& message, int line) {
    if (argc <= index || args[index].is_nil()) return fallback;
    const Value& v = args[index];
    if (v.is_str()) return v.as_string()->str;
    if (want_dict ? v.is_dict() : v.is_arr()) return json_stringify_value(v, line);
    fail(message, line);
}

Value b_python_available(const char*, const Value*, int, int) {
    return Value::boolean(!find_python_command().empty());
}

Value b_python_executable(const char*, const Value*, int, int) {
    return Value::string(find_python_command());
}

Value b_python_eval(const char* self, const Value* args, int, int line) {
    const std::string& code = need_str_ref(self, args[0], 0, line);
    std::vector<std::string> python = find_python().argv;
    // No answer to the probe: python3 from PATH all the same, if there is one.
    if (python.empty()) python = {find_command_on_path("python3")};
    if (python[0].empty()) return Value::string("");
    // Python's error report goes to the engine's standard error.
    return Value::string(run_program(self, "py_", python, code + "\n", false, line));
}

Value b_python_call(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 2, 4, line);
    const std::string& module = need_str_ref(self, args[0], 0, line);
    const std::string& function = need_str_ref(self, args[1], 1, line);
    if (!is_dotted_python_name(module) || !is_dotted_python_name(function))
        fail(std::string(self) + "(): module and function must be dotted Python identifiers", line);
    const std::vector<std::string>& python = find_python().argv;
    if (python.empty()) fail(std::string(self) + "(): Python executable not found; set ZEVO_PYTHON", line);
    const std::string args_json =
        json_argument(args, argc, 2, false, "[]", std::string(self) + "(): args must be an array or JSON string", line);
    const std::string kwargs_json =
        json_argument(args, argc, 3, true, "{}", std::string(self) + "(): kwargs must be a dict or JSON string", line);
    return Value::string(run_program(self, "pycall_", python,
                                     python_call_program(module, function, args_json, kwargs_json), true, line));
}

Value b_python_call_json(const char* self, const Value* args, int argc, int line) {
    // Calling and its argument checks are python_call's.
    const Value result = b_python_call("python_call", args, argc, line);
    const std::string text = result.as_str();
    try {
        JsonParser parser{&text, 0, line};
        const Value v = parser.parse_value();
        while (parser.pos < text.size() && std::isspace(static_cast<unsigned char>(text[parser.pos]))) ++parser.pos;
        if (parser.pos != text.size()) parser.fail("trailing data");
        return v;
    } catch (const JitThrow&) {
        fail(std::string(self) + "(): Python result is not JSON: " + text, line);
    }
}

constexpr BuiltinEntry kEntries[] = {
    named<"python_available", b_python_available, 0, 0>("python_available()",
        "Checks whether a Python interpreter can be found."),
    named<"python_executable", b_python_executable, 0, 0>("python_executable()",
        "Returns the Python command in use, or empty text."),
    named<"python_eval", b_python_eval, 1, 1>("python_eval(code)",
        "Runs Python code and returns what it printed."),
    named<"python_call", b_python_call>("python_call(module, function, [args], [kwargs])",
        "Calls a Python function with JSON-compatible arguments."),
    named<"python_call_json", b_python_call_json>("python_call_json(module, function, [args], [kwargs])",
        "Calls a Python function and parses its JSON result."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> python_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
