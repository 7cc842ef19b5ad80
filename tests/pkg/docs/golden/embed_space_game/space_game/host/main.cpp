/*
 * Loads a script into a string, hands it input globals through a Zevo instance, runs it and
 * compares the globals it leaves behind with fixed results. The ABI check comes before the
 * instance is made, and results are read only after a successful run. Each stage that fails
 * returns its own exit code, 1 to 6, and the paths that leave after creation free the instance
 * first.
 */
#include "zevo_ffi.hpp"

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int main(int argc, char** argv) {
    const std::string script_path = argc > 1 ? argv[1] : "scripts/tick.zevo";
    const std::string source = read_file(script_path);
    // A file that cannot be opened and an empty file both arrive here as an empty string.
    if (source.empty()) {
        std::cerr << "failed to read script: " << script_path << "\n";
        return 1;
    }

    if (zevo_abi_version() != ZEVO_FFI_ABI_VERSION) {
        std::cerr << "Zevo ABI version mismatch\n";
        return 2;
    }

    ZevoHandle vm = zevo_new();
    if (!vm) {
        return 3;
    }

    zevo_set_number(vm, "frame", 7);
    zevo_set_number(vm, "player_x", 100);
    zevo_set_number(vm, "velocity", 30);
    zevo_set_number(vm, "dt", 0.1);
    zevo_set_bool(vm, "input_right", 1);
    zevo_set_string(vm, "scene_name", "arena");

    if (zevo_run(vm, source.c_str()) != ZEVO_OK) {
        std::cerr << zevo_last_error(vm) << "\n";
        zevo_free(vm);
        return 4;
    }

    if (!zevo_has(vm, "next_x") || !zevo_has(vm, "state_label") || !zevo_has(vm, "score")) {
        std::cerr << "script did not publish expected globals\n";
        zevo_free(vm);
        return 5;
    }

    const double next_x = zevo_get_number(vm, "next_x");
    // The text is copied into a std::string before zevo_free, so the later comparison does not
    // depend on the instance.
    const std::string state = zevo_get_string(vm, "state_label");
    const double score = zevo_get_number(vm, "score");
    zevo_free(vm);

    if (std::fabs(next_x - 104.0) > 0.0001 || state != "arena:104" || std::fabs(score - 1047.0) > 0.0001) {
        std::cerr << "unexpected script result\n";
        return 6;
    }

    std::cout << "embed_template: PASS\n" << "next_x=" << next_x << "\n";
    std::cout << "state=" << state << "\n" << "score=" << score << "\n";
    return 0;
}
