// libFuzzer target: version comparison and range checks. The input's lines
// are two versions and two range texts. Versions must compare as an
// antisymmetric relation, a version printed back from its parts must compare
// equal to it and satisfy every range it satisfied, each operator must agree
// with the comparison, and a range of several conditions must hold exactly
// when each of its halves holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "core/versions.h"
#include "pkg/pkg_fuzz_support.h"

using namespace ZevoPkg;

namespace {

std::string printed(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "." : "") + parts[i];
    return out;
}

// A single condition operand that the operator parsing cannot read as part
// of an operator or as a special word.
bool plain_operand(std::string_view v) {
    if (v.empty() || v == "*" || v == "latest") return false;
    if (v[0] == '^' || v[0] == '~' || v[0] == '<' || v[0] == '>' || v[0] == '=') return false;
    for (char c : v)
        if (is_space_byte(c)) return false;
    return true;
}

void check_operators(std::string_view a, std::string_view b) {
    const std::string v(b);
    const int c = compare_versions(a, b);
    fuzz_check(version_satisfies_constraint(a, ">=" + v) == (c >= 0), ">= disagrees with the comparison");
    fuzz_check(version_satisfies_constraint(a, ">" + v) == (c > 0), "> disagrees with the comparison");
    fuzz_check(version_satisfies_constraint(a, "<=" + v) == (c <= 0), "<= disagrees with the comparison");
    fuzz_check(version_satisfies_constraint(a, "<" + v) == (c < 0), "< disagrees with the comparison");
    fuzz_check(version_satisfies_constraint(a, "=" + v) == (c == 0), "= disagrees with the comparison");
    fuzz_check(version_satisfies_constraint(a, "==" + v) == (c == 0), "== disagrees with the comparison");
    fuzz_check(version_satisfies_constraint(a, v) == (c == 0), "a bare version disagrees with the comparison");
    // A caret or tilde range starts at its own version.
    for (const char* form : {"^", "~"})
        if (version_satisfies_constraint(a, form + v)) fuzz_check(c >= 0, "a caret or tilde range holds below its start");
    if (c == 0) {
        fuzz_check(version_satisfies_constraint(a, "^" + v) == version_satisfies_constraint(b, "^" + v),
                   "equal versions disagree on a caret range");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> lines = fuzz_pieces(input, 4);
    const std::string_view a = lines[0], b = lines[1], r = lines[2], s = lines[3];

    const int ab = compare_versions(a, b);
    fuzz_check(ab >= -1 && ab <= 1 && ab == -compare_versions(b, a), "comparison is not antisymmetric");
    fuzz_check(compare_versions(a, a) == 0, "a version differs from itself");

    // Printed back with dots (and lower-cased: text parts compare without
    // case) the version reads as the same parts and behaves the same way.
    const std::vector<std::string> parts = version_parts(a);
    const std::string again = printed(parts);
    fuzz_check(version_parts(again) == parts, "version parts do not read back", again);
    const std::string lower = lowercase_copy(again);
    fuzz_check(compare_versions(a, lower) == 0, "a printed version compares unequal", lower);
    fuzz_check(compare_versions(lower, b) == ab, "a printed version compares differently", lower);
    for (std::string_view range : {r, s})
        fuzz_check(version_satisfies_constraint(a, range) == version_satisfies_constraint(lower, range),
                   "a printed version satisfies differently", range);

    const std::string dotted = dotted_version(version_number_part(parts, 0), version_number_part(parts, 1),
                                              version_number_part(parts, 2));
    const std::vector<std::string> numbers = version_parts(dotted);
    for (std::size_t i = 0; i < 3; ++i)
        fuzz_check(version_number_part(numbers, i) == version_number_part(parts, i), "dotted version numbers", dotted);

    if (plain_operand(b)) check_operators(a, b);

    // Conditions separated by blanks must all hold.
    const bool both = version_satisfies_constraint(a, r) && version_satisfies_constraint(a, s);
    fuzz_check(version_satisfies_constraint(a, std::string(r) + " " + std::string(s)) == both,
               "a joined range disagrees with its halves");
    if (trim_copy(r).empty()) fuzz_check(version_satisfies_constraint(a, r), "an empty range refuses");
    return 0;
}
