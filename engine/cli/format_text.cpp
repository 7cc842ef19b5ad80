// Line-based re-indentation: blocks are recognised by the words at the start
// and the end of each trimmed line, without parsing.
#include <memory>
#include <string_view>

#include "cli/format_mode.h"
#include "stdlib/core/regex_wrapper.h"

namespace zevo::cli {

namespace {

bool is_c_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

struct FormatPatterns {
    std::shared_ptr<const ZevoStd::Regex> dedent = ZevoStd::Regex::compile("^(end|else|elif|catch)\\b");
    std::shared_ptr<const ZevoStd::Regex> indent =
        ZevoStd::Regex::compile("(\\b(do|then)\\s*$|^(try|else|catch\\b))");
};

const FormatPatterns& patterns() {
    static const FormatPatterns p;
    return p;
}

bool found(const ZevoStd::Regex& re, std::string_view text) {
    ZevoStd::RegexMatches m(re, text);
    return m.next();
}

}  // namespace

std::string trim_zevo_line(std::string line) {
    std::size_t b = 0, e = line.size();
    while (b < e && is_c_space(static_cast<unsigned char>(line[b]))) ++b;
    while (e > b && is_c_space(static_cast<unsigned char>(line[e - 1]))) --e;
    if (b == 0 && e == line.size()) return line;
    return line.substr(b, e - b);
}

std::string format_zevo_text(const std::string& source) {
    const FormatPatterns& p = patterns();
    std::string out;
    out.reserve(source.size() + source.size() / 8);
    int depth = 0;
    std::size_t pos = 0;
    while (pos < source.size()) {
        std::size_t nl = source.find('\n', pos);
        if (nl == std::string::npos) nl = source.size();
        std::string_view raw(source.data() + pos, nl - pos);
        pos = nl + 1;

        std::size_t b = 0, e = raw.size();
        while (b < e && is_c_space(static_cast<unsigned char>(raw[b]))) ++b;
        while (e > b && is_c_space(static_cast<unsigned char>(raw[e - 1]))) --e;
        const std::string_view line = raw.substr(b, e - b);

        if (depth > 0 && found(*p.dedent, line)) --depth;
        if (!line.empty()) {
            out.append(static_cast<std::size_t>(depth) * 2, ' ');
            out.append(line);
        }
        out.push_back('\n');
        if (found(*p.indent, line)) ++depth;
    }
    return out;
}

}  // namespace zevo::cli
