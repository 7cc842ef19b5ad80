// The doctor's registry block: the local folder, or the HTTP service.
#include <string>
#include <system_error>

#include "core/host_text.h"
#include "core/whole_files.h"
#include "registry/http_transport.h"
#include "registry/registry_index.h"
#include "registry/registry_location.h"
#include "tools/doctor.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Every gap here is a warning, so a machine without a local registry can still pass the doctor.
// The three looks are independent: an absent root folder gives three warnings, one each for the
// root, the index and the stats.
void check_local_registry(DoctorReport& report) {
    const fs::path root = registry_root();
    std::error_code ec;
    if (fs::exists(root, ec))
        doctor_ok(report, "local registry root: " + path_to_generic_utf8(root));
    else
        doctor_warn(report, "local registry root not found: " + path_to_generic_utf8(root));

    const std::string index = read_all(root / "index.json");
    if (index.empty())
        doctor_warn(report, "registry index not found; run zevopkg index after publishing packages");
    else
        doctor_ok(report, "registry index packages: " + std::to_string(parse_registry_packages(index).size()));

    const fs::path stats = root / "stats.json";
    // An empty stats file counts as not found, since the text is tested and not the path.
    if (read_all(stats).empty())
        doctor_warn(report, "registry stats not found; tokenized registry API writes download/publish stats");
    else
        doctor_ok(report, "registry stats: " + path_to_generic_utf8(stats));
}

// A missing curl or an unreachable index is an error here and fails the doctor, while the stats
// and the token can only cause warnings. The token row is added with or without curl.
void check_http_registry(DoctorReport& report, const std::string& url, bool curl_found) {
    doctor_ok(report, "ZEVO_REGISTRY_URL: " + url);
    if (!curl_found) {
        doctor_error(report, "ZEVO_REGISTRY_URL is set but curl is not available");
    } else {
        const std::string index_url = url + "/index.json";
        const std::string index = http_get_text(index_url);
        // Only the text comes back, so an empty body is reported the same way as a failed request.
        if (index.empty())
            doctor_error(report, "HTTP registry index unreachable: " + index_url);
        else
            doctor_ok(report,
                      "HTTP registry index packages: " + std::to_string(parse_registry_packages(index).size()));
        const std::string stats_url = url + "/api/stats";
        // Asked even when the index could not be read, so each of the two endpoints gets its own
        // row.
        if (http_get_text(stats_url).empty())
            doctor_warn(report, "HTTP registry stats endpoint not reachable: " + stats_url);
        else
            doctor_ok(report, "HTTP registry stats reachable");
    }
    // Only whether a token is there; its value never reaches the output.
    if (registry_token().empty())
        doctor_warn(report, "ZEVO_REGISTRY_TOKEN not set; HTTP publish will be read-only");
    else
        doctor_ok(report, "ZEVO_REGISTRY_TOKEN is set");
}

}  // namespace

// The URL alone selects the block, and just one of the two runs: with a URL set, the local folder
// is not looked at.
void doctor_check_registry(DoctorReport& report, bool curl_found) {
    const std::string url = registry_url();
    if (url.empty())
        check_local_registry(report);
    else
        check_http_registry(report, url, curl_found);
}

}  // namespace ZevoPkg
