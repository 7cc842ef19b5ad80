#pragma once
// Project and registry fixtures for the dependency tests: manifests with
// their dependency objects, and version folders of a local registry.

#include <string>
#include <utility>
#include <vector>

#include "pkg_test_support.h"

namespace pkg_test {

using Deps = std::vector<std::pair<std::string, std::string>>;

inline std::string manifest(const std::string& name, const std::string& version, const Deps& deps = {}) {
    std::string out = "{\n  \"name\": \"" + name + "\",\n  \"version\": \"" + version + "\",\n  \"dependencies\": {";
    for (std::size_t i = 0; i < deps.size(); ++i)
        out += (i ? ",\n    \"" : "\n    \"") + deps[i].first + "\": \"" + deps[i].second + "\"";
    return out + (deps.empty() ? "}\n}\n" : "\n  }\n}\n");
}

// registry/<name>/<version>/zevo.pkg.json below the scratch folder's `at`.
inline void publish(const Scratch& s, const std::string& name, const std::string& version, const Deps& deps = {},
                    const std::string& at = "app") {
    s.write(at + "/registry/" + name + "/" + version + "/zevo.pkg.json", manifest(name, version, deps));
}

// app needs a and b (with b_spec); a demands ^1.0 of c and b demands <1.5,
// with c 1.2.0, 1.4.0 and 1.6.0 published.
inline void write_diamond(const Scratch& s, const std::string& b_spec) {
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0", {{"a", "^1.0"}, {"b", b_spec}}));
    publish(s, "a", "1.0.0", {{"c", "^1.0"}});
    publish(s, "b", "1.0.0", {{"c", "<1.5"}});
    for (const char* v : {"1.2.0", "1.4.0", "1.6.0"}) publish(s, "c", v);
}

}  // namespace pkg_test
