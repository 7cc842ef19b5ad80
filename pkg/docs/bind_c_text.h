#pragma once
// The text preparation bind-c shares between its prototype and constant
// readers: comments, directives and class bodies taken out of a header, the
// top-level comma splitter and the mapping of C names to script names.
//
// Every scanner here is a single forward pass, so a header of any size costs
// time in proportion to its length (a long comment or macro line included).

#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

// C letters, digits and the underscore; the characters of an identifier.
inline bool c_ident_char(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
inline bool c_ident_start(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Block comments become one blank, line comments (to CR or LF) one blank,
// and every line whose first non-blank byte is '#' is dropped. Each kept
// line ends with LF.
std::string strip_c_comments_and_directives(std::string_view text);

// Removes every block comment (from "/*" to the first "*/" after it); a
// comment that never closes stays. `replacement` takes its place.
std::string strip_block_comments(std::string_view text, std::string_view replacement);

// Every `class` or `struct` definition, from the keyword through the ';'
// after its closing brace, becomes one LF. Forward declarations and
// `struct S *p;` stay.
std::string strip_cpp_class_struct_bodies(std::string_view text);

// A parameter (or enumerator) list cut at commas outside () and [] into
// trimmed pieces; an empty piece between two commas is kept, an empty last
// piece is not.
std::vector<std::string> bind_c_split_params(std::string_view text);

// Any text as a script identifier: other bytes become '_', a leading
// non-letter gets `fallback` + "_" in front, a reserved word gets "c_".
std::string bind_c_zevo_identifier(std::string_view text, std::string_view fallback);

// The generated script keeps the library in the global `lib`: a wrapper,
// parameter or constant of that name would replace or hide it, so it is
// renamed as a reserved word is.
inline std::string bind_c_clear_of_lib(std::string name) { return name == "lib" ? "c_lib" : name; }

// The C words that name (part of) a type, compared exactly.
bool bind_c_type_word(std::string_view word);
// The words a script cannot use as a name.
bool bind_c_reserved_zevo_word(std::string_view word);

}  // namespace ZevoPkg
