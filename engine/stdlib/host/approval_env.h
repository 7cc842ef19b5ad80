#pragma once
// The environment variables that grant or answer agent tool approvals.
// Children that take no part in approving (a tool's own child, every curl,
// the approval command) never see them: a shell tool could print the
// token, and a nested engine would inherit the approval itself.

#include <string>
#include <vector>

namespace ZevoStd {

inline const std::vector<std::string>& tool_approval_env_names() {
    static const std::vector<std::string> names = {
        "ZEVO_TOOL_APPROVAL_TOKEN",         "ZEVO_TOOL_APPROVAL",
        "ZEVO_TOOL_AUTO_APPROVE",           "ZEVO_TOOL_INTERACTIVE_APPROVAL",
        "ZEVO_TOOL_APPROVAL_REQUEST_FILE",  "ZEVO_TOOL_APPROVAL_RESPONSE_FILE",
        "ZEVO_TOOL_APPROVAL_FILE_TIMEOUT_MS", "ZEVO_TOOL_APPROVAL_COMMAND",
    };
    return names;
}

}  // namespace ZevoStd
