// libFuzzer target: the input is a pattern, a NUL byte, and a subject. A
// pattern compiles or fails with RegexError, and matching ends (the match
// limits turn runaway backtracking into RegexError) with sane offsets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/regex_wrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string_view pattern = input.substr(0, cut);
    const std::string_view subject = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    try {
        auto re = ZevoStd::Regex::compile(pattern);
        ZevoStd::RegexMatches matches(*re, subject);
        for (int n = 0; n <= static_cast<int>(subject.size()) + 1 && matches.next(); ++n) {
            for (std::size_t g = 0; g < matches.group_count(); ++g) {
                if (!matches.matched(g)) continue;
                if (matches.begin(g) > matches.end(g) || matches.end(g) > subject.size()) std::abort();
            }
        }
    } catch (const ZevoStd::RegexError&) {
    }
    return 0;
}
