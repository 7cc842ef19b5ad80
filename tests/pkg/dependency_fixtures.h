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

}  // namespace pkg_test
