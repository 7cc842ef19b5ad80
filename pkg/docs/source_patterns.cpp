#include "docs/source_patterns.h"

#include <charconv>
#include <memory>

#include "core/text.h"

namespace ZevoPkg {

namespace {

using RegexPtr = std::shared_ptr<const ZevoStd::Regex>;

bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

const ZevoStd::Regex& constant_line_pattern() {
    static const RegexPtr re = ZevoStd::Regex::compile(R"re(^\s*([A-Za-z_][A-Za-z0-9_]*)\s+is\s+(.+?)\s*$)re");
    return *re;
}

const ZevoStd::Regex& literal_value_pattern() {
    static const RegexPtr re =
        ZevoStd::Regex::compile(R"re(^([-+]?[0-9]+(\.[0-9]+)?|"(\\.|[^"])*"|true|false|nil)$)re");
    return *re;
}

const ZevoStd::Regex& kind_object_pattern() {
    static const RegexPtr re = ZevoStd::Regex::compile(R"re(\{[^{}]*"kind"\s*:\s*"((?:\\.|[^"])*)"[^{}]*\})re");
    return *re;
}

bool opens_block(std::string_view trimmed) {
    if (!has_suffix(trimmed, "do")) return false;
    return trimmed.size() == 2 || !is_word_byte(trimmed[trimmed.size() - 3]);
}

std::int32_t line_from_number_text(std::string_view number) {
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    return ec == std::errc() && ptr != number.data() ? value : 0;
}

}  // namespace ZevoPkg
