// A stand-in for the engine, for the runners' error paths. It appends one
// line to $FAKE_ENGINE_LOG (the working folder, then every argument, each
// after a tab) and then follows the "#fake" lines of the file named last
// on its command line, in order:
//   #fake out TEXT      TEXT and a line feed on standard output
//   #fake err TEXT      the same on standard error
//   #fake raw TEXT      TEXT alone on standard output
//   #fake exit N        ends with status N
//   #fake signal N      ends by signal N
//   #fake jit LINE      LINE (one of the above without "#fake ") only when
//                       --jit is among the arguments
//   #fake nojit LINE    LINE only when it is not
// With none of them it prints nothing and ends with 0.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (const char* log = std::getenv("FAKE_ENGINE_LOG")) {
        std::string line = std::filesystem::current_path().string();
        for (int i = 1; i < argc; ++i) line += std::string("\t") + argv[i];
        std::ofstream(log, std::ios::app) << line << '\n';
    }
    if (argc < 2) return 0;
    bool jit = false;
    for (int i = 1; i < argc; ++i) jit = jit || std::string(argv[i]) == "--jit";
    std::ifstream source(argv[argc - 1]);
    std::string line;
    while (std::getline(source, line)) {
        if (line.rfind("#fake ", 0) != 0) continue;
        std::string rest = line.substr(6);
        if (rest.rfind("jit ", 0) == 0 || rest.rfind("nojit ", 0) == 0) {
            const bool for_jit = rest[0] == 'j';
            if (for_jit != jit) continue;
            rest = rest.substr(for_jit ? 4 : 6);
        }
        const std::size_t space = rest.find(' ');
        const std::string verb = rest.substr(0, space);
        const std::string text = space == std::string::npos ? "" : rest.substr(space + 1);
        if (verb == "out") {
            std::printf("%s\n", text.c_str());
        } else if (verb == "err") {
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", text.c_str());
        } else if (verb == "raw") {
            std::printf("%s", text.c_str());
        } else if (verb == "exit") {
            std::fflush(stdout);
            return std::atoi(text.c_str());
        } else if (verb == "signal") {
            std::fflush(stdout);
            std::signal(std::atoi(text.c_str()), SIG_DFL);
            ::raise(std::atoi(text.c_str()));
        }
    }
    return 0;
}
