/*
 * Reads the /proc/self/exe link into a buffer that doubles from 4096 bytes up to 1 MiB.
 */
#include "platform/process_info.h"

#include <unistd.h>

#include <vector>

std::string zevo_current_executable_path() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return "";
        // readlink cuts long paths silently, so a completely filled buffer may hold a truncated
        // one.
        if ((size_t)n < buf.size()) return std::string(buf.data(), (size_t)n);
        if (buf.size() >= (1u << 20)) return "";
        buf.resize(buf.size() * 2);
    }
}

long zevo_process_id() noexcept { return static_cast<long>(::getpid()); }
