#pragma once
// What every test that runs curl against the fake registry sets up: HOME in
// the test's scratch folder (no user curlrc or netrc), no proxy, no ZEVO_*
// variables. HOME comes back when the guard goes.

#include <cstdlib>
#include <optional>
#include <string>

#include "pkg_test_support.h"
#include "support/fake_registry.h"

namespace pkg_test {

class CurlEnvironment {
public:
    explicit CurlEnvironment(const fs::path& home) {
        if (const char* old = std::getenv("HOME")) old_home_ = old;
        ::setenv("HOME", home.c_str(), 1);
        clear_zevo_environment();
        use_loopback_without_proxy();
    }
    ~CurlEnvironment() {
        if (old_home_) {
            ::setenv("HOME", old_home_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    CurlEnvironment(const CurlEnvironment&) = delete;
    CurlEnvironment& operator=(const CurlEnvironment&) = delete;

private:
    std::optional<std::string> old_home_;
};

}  // namespace pkg_test
