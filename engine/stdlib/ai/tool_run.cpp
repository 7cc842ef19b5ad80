// Running a valid tool spec: the shell tool through the command runner, the
// HTTP tools through the HTTP client's own builtins, so their messages and
// limits are exactly those of http_get and http_request.

#include <string>

#include "stdlib/ai/tool_spec.h"
#include "stdlib/ai/tool_urls.h"
#include "stdlib/host/approval_env.h"
#include "stdlib/host/command_runner.h"
#include "stdlib/web/http_client.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

Value run_tool_spec(const GCDict* spec, int line) { return run_tool_spec(spec, line, nullptr); }

Value run_tool_spec(const GCDict* spec, int line, const GCDict* policy) {
    const Value spec_value = Value::object(spec);
    std::string error;
    if (!tool_validate_spec(spec_value, &error)) throw JitThrow("tool_call(): invalid spec: " + error, line);
    const std::string name = tool_spec_name(spec);
    if (name == "shell") {
        // Only the output counts: a failing command shows as what it printed.
        return Value::string(
            run_capture_command(tool_dict_find(spec, "command")->as_string()->str, tool_approval_env_names()));
    }
    // Under a policy the URL sent, and every redirect hop, is the one the
    // policy allows, judged again here on what is really fetched.
    const std::string& url = tool_dict_find(spec, "url")->as_string()->str;
    const char* http_name = name == "http_get" ? "http_get" : "http_request";
    if (policy && url.compare(0, 7, "file://") == 0) {
        return Value::string(tool_read_allowed_file(url, policy, http_name, line));
    }
    const HttpUrlGuard guard = [policy](const std::string& url) { return tool_url_allowed(url, policy); };
    const HttpUrlGuard* checked = policy ? &guard : nullptr;
    if (name == "http_get") return Value::string(http_get_body(url, line, checked));
    return http_request_common(&spec_value, 1, line, false, checked);
}

}  // namespace ZevoStd
