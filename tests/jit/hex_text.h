// Machine-code bytes as upper-case hex pairs separated by spaces, the way
// the byte tests write their expectations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (!s.empty()) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::string hex(const std::vector<std::uint8_t>& bytes) { return hex(bytes.data(), bytes.size()); }
