// ZevoFinal: the engine's entry point.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/options.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");

    std::string language = "en";
    if (const char* env = std::getenv("ZEVO_LANG")) {
        std::string lang = zevo::cli::normalize_language(env);
        if (!lang.empty()) language = lang;
    }

    zevo::cli::EngineOptions opts;
    zevo::cli::OptionOutcome outcome = zevo::cli::parse_options(args, opts, language);
    if (outcome.exit_now) return outcome.exit_status;

    std::cerr << "[Error] this build of the engine only supports --ast-json <file.zevo>\n";
    return 1;
}
