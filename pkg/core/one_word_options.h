#pragma once
// The report option every command reads ("--json path" or "--json=path"),
// and the command line shared by install and remove: one word, the report
// option (a later one wins; an empty word after "--json" means no report),
// and -h/--help printing the usage line.

#include <string>

#include "core/commands.h"

namespace ZevoPkg {

struct OneWordCommand {
    const char* usage_line;
    const char* json_error;    // "--json" with nothing after it
    const char* second_error;  // a second word
};

struct OneWordOptions {
    std::string word;
    bool has_word = false;
    std::string report;  // empty: no report
};

// When args[i] is "--json" or begins with "--json=": sets `path` to the
// report path it gives (i moves onto the word after "--json") and
// `missing` when there is none (no word after "--json", nothing after
// "--json="). False for any other word.
bool take_json_option(const Args& args, std::size_t& i, std::string& path, bool& missing);

// take_json_option for the commands that refuse an empty report path (it
// would quietly write no report at all): 1 when args[i] gave `report`, 0
// when it is no report option, -1 after printing `error` for a missing or
// empty path.
int take_report_option(const Args& args, std::size_t& i, std::string& report, const char* error);

// -1 to go on with `options`; otherwise the exit status (usage or error
// already printed).
int read_one_word_options(const Args& args, const OneWordCommand& command, OneWordOptions& options);

}  // namespace ZevoPkg
