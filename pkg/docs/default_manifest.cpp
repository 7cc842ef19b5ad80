/*
 * Builds the starting manifest as fixed text, escaping the name once for both places it appears.
 */
#include "docs/default_manifest.h"

#include "core/json_text.h"

namespace ZevoPkg {

std::string default_manifest(std::string_view name) {
    const std::string e = json_escape(name);
    return "{\n  \"name\": \"" + e + "\",\n  \"version\": \"0.1.0\",\n  \"main\": \"src/" + e +
           ".zevo\",\n  \"dependencies\": {}\n}\n";
}

}  // namespace ZevoPkg
