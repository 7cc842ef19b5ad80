/*
 * Makes a uniquely named scratch folder; an empty result signals failure.
 */
#include "platform/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/temp_file.h"

std::string zevo_make_temp_dir(const std::string& prefix, int& error) {
    error = 0;
    const std::string pattern = zevo_temp_folder() + "/" + prefix + "XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        error = errno;
        return "";
    }
    return std::string(buffer.data());
}
