#pragma once
// Which URLs a policy lets the HTTP tools fetch, judged on what a request
// really reaches rather than on how the URL is written.

#include <optional>
#include <string>

class GCDict;

namespace ZevoStd {

// The URL a tool sends in place of url under the policy, or nothing when
// the policy does not allow it.
// - Without "url_prefixes" every http(s) URL goes as written; no file URL
//   goes at all.
// - With it, an http(s) URL must read one way only (url_target_parse) and
//   lie within one of the prefixes (url_prefix_covers; the empty prefix
//   covers every such URL without userinfo); it goes out normalised.
// - A file URL must resolve, links and dot segments included, to the
//   folder or file that a "file://" prefix resolves to, or below it (a
//   relative path counts from the current folder, so "file://" alone
//   names that folder); it is read by its resolved path.
std::optional<std::string> tool_url_allowed(const std::string& url, const GCDict* policy);

// The content of a file URL the policy allows, opened from the allowed
// folder down without following any link, so a folder swapped for a link
// after the check cannot lead outside. Throws "<name>(): URL is outside
// policy.url_prefixes" when it is not allowed or what was opened lies
// outside, "file_read(): cannot open '<path>'" when it is no regular file.
std::string tool_read_allowed_file(const std::string& url, const GCDict* policy, const char* name, int line);

}  // namespace ZevoStd
