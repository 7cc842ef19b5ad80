/*
 * Moves through the buffer by however much getrandom delivers. After an error the buffer may be
 * partly filled, so callers must check the returned text before using it.
 */
#include "platform/os_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

std::string zevo_os_random_bytes(void* out, std::size_t n) {
    auto* p = static_cast<unsigned char*>(out);
    while (n != 0) {
        const ssize_t got = getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::strerror(errno);
        }
        if (got == 0) return "no bytes returned";
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return {};
}
