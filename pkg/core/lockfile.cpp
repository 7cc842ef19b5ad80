#include "core/lockfile.h"

#include "base/regex_wrapper.h"
#include "core/json_text.h"
#include "core/text.h"

namespace ZevoPkg {

namespace {

// A field's string: from the entry's opening brace on, no closing brace may
// appear before the entry's own.
std::string field(const char* key) {
    return std::string(R"re([^}]*?")re") + key + R"re("\s*:\s*"((?:\\[^}]|[^"\\}])*)")re";
}

std::string entry_pattern() {
    return R"re((?:^|\n)\s{4}"((?:\\[\s\S]|[^"\\])*)"\s*:\s*\{)re" + field("version") + field("source") + field("hash") +
           R"re([^}]*\})re";
}

}  // namespace

std::vector<LockedPackage> parse_lockfile_entries(std::string_view text) {
    static const std::shared_ptr<const ZevoStd::Regex> entry = ZevoStd::Regex::compile(entry_pattern());
    std::vector<LockedPackage> packages;
    ZevoStd::RegexMatches matches(*entry, text);
    while (matches.next()) {
        packages.push_back({normalize_name(json_unescape(matches.group(1))), json_unescape(matches.group(2)),
                            std::filesystem::path(json_unescape(matches.group(3))), json_unescape(matches.group(4))});
    }
    return packages;
}

}  // namespace ZevoPkg
