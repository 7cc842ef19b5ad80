#include "registry/http_transport.h"

#include "core/child_programs.h"

namespace ZevoPkg {

std::string http_get_text(const std::string& url) {
    if (url.find_first_of("\"\r\n") != std::string::npos) return "";
    return run_capture_command({"curl", "-L", "-s", "--fail", "--max-time", "20", "--", url});
}

std::string query_escape(const std::string& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace ZevoPkg
