#pragma once
// The one check for a name or version read from a command line or a file
// before it is joined into a path, and the refusal every command words the
// same way.

#include <string>
#include <string_view>

namespace ZevoPkg {

// One plain path component: not empty, "." or "..", and free of '/', '\\',
// ':' and control bytes.
bool is_plain_folder_name(std::string_view text);

// "package name 'X' is not one plain folder name" for `what` "package name".
std::string not_plain_folder_name(std::string_view what, std::string_view text);

// The files and folders a registry keeps at its top level beside the
// package folders (the local folder's records and keys, and the HTTP
// service's own paths), in any letter case: no package may take them.
bool is_registry_reserved_name(std::string_view name);

}  // namespace ZevoPkg
