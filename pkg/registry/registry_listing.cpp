/*
 * Chooses the source afresh on each call: a configured URL sends the read to the HTTP API, and
 * otherwise a JSON file of the registry folder is read.
 */
#include "registry/registry_listing.h"

#include "core/console_lines.h"
#include "core/whole_files.h"
#include "registry/http_transport.h"
#include "registry/registry_location.h"

namespace ZevoPkg {

bool read_registry_listing(std::string_view word, std::string& text, bool& http) {
    const std::string url = registry_url();
    http = !url.empty();
    if (!http) {
        text = read_all(registry_root() / (std::string(word) + ".json"));
        return true;
    }
    const std::string endpoint = url + "/api/" + std::string(word);
    text = http_get_text(endpoint);
    // Empty text counts as a failure on the HTTP path alone.
    if (!text.empty()) return true;
    err("HTTP registry " + std::string(word) + " not reachable at " + endpoint);
    return false;
}

}  // namespace ZevoPkg
