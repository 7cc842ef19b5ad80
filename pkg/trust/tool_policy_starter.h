#pragma once
// The starter zevo.tools.json: what a package's sources ask of the agent
// tools (http_get and http_request, their URLs, methods and header names),
// turned into a policy that allows exactly that, with approval and the
// shell off. URL prefixes confine what is fetched (the engine compares the
// parsed URL, every redirect hop and a file URL's real path with them);
// command prefixes confine only which program starts, never its arguments,
// so the starter writes none.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace ZevoPkg {

struct ToolPolicyScan {
    std::set<std::string> tools, url_prefixes, methods, headers;
    bool shell_seen = false;
};

// What one source line adds to the scan.
void scan_tool_policy_line(std::string_view line, ToolPolicyScan& scan);
// Every line of every .zevo file below the root, in path order.
void scan_tool_policy_sources(const std::filesystem::path& root, ToolPolicyScan& scan);

// The prefix a policy allows for a URL: "file://" for any file URL, else
// the scheme, host and first "/" (the whole text when no path follows);
// empty without "://".
std::string tool_url_prefix(std::string_view url);

// ["a", "b"] on one line; [] for an empty set.
std::string json_array_from_set(const std::set<std::string>& values);

// The policy file for a finished scan (defaults already added).
std::string starter_tool_policy_text(const ToolPolicyScan& scan);

// The policy command after its words are read: an empty path stands for
// the current folder, an empty report path for no report.
int run_policy_command(const std::string& path, const std::string& report);

}  // namespace ZevoPkg
