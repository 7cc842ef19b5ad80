/*
 * Holds the script's name and arguments in function-local statics, so the setter assigns through
 * the same references that readers get.
 */
#include "stdlib/core/script_context.h"

namespace ZevoStd {

std::string& script_name_storage() {
    static std::string name;
    return name;
}

std::vector<std::string>& script_args_storage() {
    static std::vector<std::string> args;
    return args;
}

void set_script_context(const std::string& name, const std::vector<std::string>& args) {
    script_name_storage() = name;
    script_args_storage() = args;
}

}  // namespace ZevoStd
