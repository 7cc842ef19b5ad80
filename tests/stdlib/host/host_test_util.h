#pragma once
// A private scratch folder per test, removed with everything in it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"

namespace host_test {

class ScratchDir {
public:
    ScratchDir() {
        char templ[] = "/tmp/zevo_hostfiles_XXXXXX";
        const char* made = mkdtemp(templ);
        EXPECT_NE(made, nullptr);
        root_ = made ? made : "";
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The absolute path of name inside the folder.
    std::string path(const std::string& name) const { return root_ + "/" + name; }
    const std::string& root() const { return root_; }

    // Writes bytes to name (no parent creation) and returns its path.
    std::string put(const std::string& name, const std::string& bytes) const {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good()) << p;
        return p;
    }

    // Every entry name in the folder, for spotting leftover temporaries.
    std::vector<std::string> entries() const { return entries_of(root_); }
    static std::vector<std::string> entries_of(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
        return names;
    }

private:
    std::string root_;
};

// Sets or unsets one variable for the test's lifetime.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvVar() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The file's bytes, or "<missing>".
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Sets variables through the engine's environment layer and puts the old
// values back, last first, when it goes away.
class EnvPatch {
public:
    EnvPatch() = default;
    EnvPatch(const EnvPatch&) = delete;
    EnvPatch& operator=(const EnvPatch&) = delete;
    void set(const std::string& name, const std::string& value) {
        saved_.push_back({name, zevo_env_get(name)});
        zevo_env_set(name, value);
    }
    ~EnvPatch() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) zevo_env_set(it->first, it->second.value_or(""));
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace host_test
