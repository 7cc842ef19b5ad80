#pragma once
// Versions are free text compared part by part, and ranges are
// white-space-separated conditions that must all hold. Nothing here fails:
// malformed text is simply compared as text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

// The text cut at every '.', '-' and '_'; empty parts kept.
std::vector<std::string> version_parts(std::string_view text);
// Non-empty and ASCII digits only.
bool version_part_is_number(std::string_view part) noexcept;
// The part as a 32-bit number; 0 when missing, not a number or too large.
std::int32_t version_number_part(const std::vector<std::string>& parts, std::size_t index) noexcept;
std::string dotted_version(std::int32_t major, std::int32_t minor, std::int32_t patch);
// -1, 0 or 1. Missing parts count as "0"; two numeric parts compare as
// numbers, anything else as lower-cased bytes.
int compare_versions(std::string_view a, std::string_view b);
// True when the trimmed spec holds one of ^ ~ < > * = or a blank.
bool is_version_range_spec(std::string_view spec);
bool version_satisfies_constraint(std::string_view version, std::string_view constraint);

}  // namespace ZevoPkg
