#include "base/json_unicode.h"

namespace ZevoStd {

namespace {

int hex_digit(unsigned char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

long json_hex4(const char* p) noexcept {
    long v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hex_digit(static_cast<unsigned char>(p[i]));
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

std::size_t append_json_code_unit(long unit, const char* next, const char* end, std::string& out) {
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // The length test comes first, as json_hex4 reads four bytes unchecked. Its -1 for bad
        // digits also fails the low surrogate range below.
        if (end - next >= 6 && next[0] == '\\' && next[1] == 'u') {
            const long low = json_hex4(next + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                append_utf8(out, 0x10000 + ((static_cast<unsigned long>(unit) - 0xD800) << 10) +
                                     (static_cast<unsigned long>(low) - 0xDC00));
                return 6;
            }
        }
        out += '?';
        return 0;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        out += '?';
        return 0;
    }
    append_utf8(out, static_cast<unsigned long>(unit));
    return 0;
}

}  // namespace ZevoStd
