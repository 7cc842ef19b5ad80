/*
 * Splits version text into parts, orders two versions and tests a version against a range.
 * version_satisfies_constraint cuts the range at blanks and passes each piece to condition_holds,
 * which turns it into one or two compare_versions calls. compare_versions splits both sides with
 * version_parts and lets compare_parts order the parts pair by pair. The functions share no state,
 * so they can be called in whatever order suits.
 */
#include "core/versions.h"

#include <charconv>

#include "core/text.h"

namespace ZevoPkg {

namespace {

bool is_separator(char c) noexcept { return c == '.' || c == '-' || c == '_'; }

// A numeric part as a signed 64-bit number; 0 when it does not fit.
std::int64_t part_value(std::string_view part) noexcept {
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    (void)ptr;
    return ec == std::errc() ? value : 0;
}

// Numbers are compared by value, so "10" ranks above "9" and "01" equals "1". As soon as one side
// is not a number, both are compared as text: "rc" equals "RC", and "1" ranks below "alpha"
// because digits sort before letters.
int compare_parts(std::string_view a, std::string_view b) {
    if (version_part_is_number(a) && version_part_is_number(b)) {
        const std::int64_t x = part_value(a), y = part_value(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const std::string la = lowercase_copy(a), lb = lowercase_copy(b);
    const int c = la.compare(lb);  // char_traits<char> compares as unsigned bytes
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The exclusive upper bound of a caret or tilde range. The part raised may
// be the 32-bit maximum, so the bound is counted in 64 bits; the comparison
// reads it back exactly.
std::string range_upper_bound(char form, const std::vector<std::string>& parts) {
    const std::int64_t major = version_number_part(parts, 0);
    const std::int64_t minor = version_number_part(parts, 1);
    const std::int64_t patch = version_number_part(parts, 2);
    auto dotted = [](std::int64_t a, std::int64_t b, std::int64_t c) {
        return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
    };
    // A caret raises the first part that is not zero: "^1.2.3" ends before "2.0.0", "^0.2.3"
    // before "0.3.0" and "^0.0.3" before "0.0.4".
    if (form == '^') {
        if (major > 0) return dotted(major + 1, 0, 0);
        if (minor > 0) return dotted(0, minor + 1, 0);
        return dotted(0, 0, patch + 1);
    }
    // A tilde raises the minor part when one was written, else the major: "~1.2.3" ends before
    // "1.3.0", "~1" before "2.0.0".
    if (parts.size() >= 2) return dotted(major, minor + 1, 0);
    return dotted(major + 1, 0, 0);
}

bool condition_holds(std::string_view version, const std::string& condition) {
    if (condition.empty() || condition == "*" || condition == "latest") return true;
    if (condition[0] == '^' || condition[0] == '~') {
        const std::string lower_bound = trim_copy(std::string_view(condition).substr(1));
        // The lower bound is included and the upper one is not. For "^1.2", version "1.9.5"
        // compares 1 with "1.2" and -1 with "2.0.0", so it holds.
        return compare_versions(version, lower_bound) != -1 &&
               compare_versions(version, range_upper_bound(condition[0], version_parts(lower_bound))) == -1;
    }
    std::string_view op = "==";
    std::string_view operand = condition;
    // Two-character operators are tried first, otherwise ">=1.2" would be taken as ">" with the
    // operand "=1.2".
    for (std::string_view two : {">=", "<=", "=="}) {
        if (condition.compare(0, 2, two) == 0) {
            op = two;
            operand.remove_prefix(2);
            break;
        }
    }
    // Equal sizes mean that no operator has been removed yet. A bare version passes both steps
    // untouched and keeps "==".
    if (operand.size() == condition.size() && (condition[0] == '<' || condition[0] == '=' || condition[0] == '>')) {
        op = condition[0] == '<' ? "<" : condition[0] == '>' ? ">" : "==";
        operand.remove_prefix(1);
    }
    const int c = compare_versions(version, trim_copy(operand));
    if (op == ">=") return c != -1;
    if (op == ">") return c == 1;
    if (op == "<=") return c != 1;
    if (op == "<") return c == -1;
    return c == 0;
}

}  // namespace

std::vector<std::string> version_parts(std::string_view text) {
    // Starting with one empty part keeps back() valid and makes empty text yield one empty part;
    // "1..2" gives "1", "" and "2".
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (is_separator(c)) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

bool version_part_is_number(std::string_view part) noexcept {
    if (part.empty()) return false;
    for (char c : part)
        if (c < '0' || c > '9') return false;
    return true;
}

std::int32_t version_number_part(const std::vector<std::string>& parts, std::size_t index) noexcept {
    if (index >= parts.size() || !version_part_is_number(parts[index])) return 0;
    const std::string& part = parts[index];
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    (void)ptr;
    return ec == std::errc() ? value : 0;
}

std::string dotted_version(std::int32_t major, std::int32_t minor, std::int32_t patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

int compare_versions(std::string_view a, std::string_view b) {
    const std::vector<std::string> pa = version_parts(a), pb = version_parts(b);
    const std::size_t count = pa.size() > pb.size() ? pa.size() : pb.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The shorter version is padded with "0", so "1.2" equals "1.2.0".
        const int c = compare_parts(i < pa.size() ? pa[i] : "0", i < pb.size() ? pb[i] : "0");
        if (c != 0) return c;
    }
    return 0;
}

bool is_version_range_spec(std::string_view spec) {
    // Trimming first keeps blanks around a plain version from counting as a range. "latest" holds
    // none of these characters, so it gives false.
    return trim_copy(spec).find_first_of("^~<>*= ") != std::string::npos;
}

bool version_satisfies_constraint(std::string_view version, std::string_view constraint) {
    const std::string whole = trim_copy(constraint);
    if (whole.empty() || whole == "*" || whole == "latest") return true;
    std::size_t i = 0;
    while (i < whole.size()) {
        while (i < whole.size() && is_space_byte(whole[i])) ++i;
        std::size_t end = i;
        while (end < whole.size() && !is_space_byte(whole[end])) ++end;
        // For ">=1.0 <2.0" this runs twice, and the first condition that fails settles the result.
        if (end > i && !condition_holds(version, whole.substr(i, end - i))) return false;
        i = end;
    }
    return true;
}

}  // namespace ZevoPkg
