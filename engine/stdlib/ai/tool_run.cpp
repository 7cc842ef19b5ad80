// Running a valid tool spec: the shell tool through the command runner, the
// HTTP tools through the HTTP client's own builtins, so their messages and
// limits are exactly those of http_get and http_request.

#include <string>

#include "stdlib/ai/tool_spec.h"
#include "stdlib/core/registry.h"
#include "stdlib/host/command_runner.h"
#include "stdlib/web/http_client.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

Value call_http_get(const Value& url, int line) {
    static const BuiltinFn http_get = find_builtin("http_get");
    if (!http_get) throw JitThrow("tool_call(): http_get is not available", line);
    return http_get(&url, 1, line);
}

}  // namespace

Value run_tool_spec(const GCDict* spec, int line) {
    const Value spec_value = Value::object(spec);
    std::string error;
    if (!tool_validate_spec(spec_value, &error)) throw JitThrow("tool_call(): invalid spec: " + error, line);
    const std::string name = tool_spec_name(spec);
    if (name == "shell") {
        // Only the output counts: a failing command shows as what it printed.
        return Value::string(run_capture_command(tool_dict_find(spec, "command")->as_string()->str));
    }
    if (name == "http_get") return call_http_get(*tool_dict_find(spec, "url"), line);
    return http_request_common(&spec_value, 1, line, false);
}

}  // namespace ZevoStd
