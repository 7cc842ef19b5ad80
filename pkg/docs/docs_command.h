#pragma once
// The text readers and the report of `zevopkg docs`.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ZevoPkg {

// The file's size; 0 for a missing file, a folder or any error.
std::uint64_t file_size_or_zero(const std::filesystem::path& path);
// Non-overlapping `"key"\s*:` matches, left to right.
std::size_t json_field_occurrences(std::string_view text, std::string_view key);
// Occurrences of the exact text "key": "value".
std::size_t json_string_field_value_occurrences(std::string_view text, std::string_view key, std::string_view value);

// The "zevo.package.docs.v1" report of the files in out_dir, read back from
// disk, with the count of lines the generator could not scan.
std::string docs_report_json(const std::filesystem::path& root, const std::filesystem::path& out_dir,
                             const std::string& out_dir_text, std::uint64_t unscanned_lines);

}  // namespace ZevoPkg
