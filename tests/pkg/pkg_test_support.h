#pragma once
// What the package manager's tests share: a fresh folder per test, a guard
// that works inside it, and a run of the built zevopkg with its streams and
// status apart.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/command_table.h"
#include "core/json_text.h"

extern char** environ;

namespace pkg_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh folder for the running test, removed with everything in it.
class Scratch {
public:
    Scratch()
        : root_(fs::temp_directory_path() /
                ("zevo_pkg_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(root_);
        fs::create_directories(root_);
        root_ = fs::canonical(root_);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& root() const { return root_; }

    fs::path write(const std::string& rel, const std::string& bytes) const {
        const fs::path p = root_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string read(const std::string& rel) const { return read_file(root_ / rel); }

private:
    fs::path root_;
};

// Works in `dir` while it lives.
class InFolder {
public:
    explicit InFolder(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~InFolder() {
        std::error_code ec;
        fs::current_path(old_, ec);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path old_;
};

// Sets a variable for one test and takes it away again.
class EnvVar {
public:
    EnvVar(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
    ~EnvVar() { ::unsetenv(name_); }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
};

// Sets a variable while it lives and then puts back what was there (the
// suite's own XDG_CONFIG_HOME, say).
class SwappedEnvVar {
public:
    SwappedEnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            had_ = true;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~SwappedEnvVar() {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    SwappedEnvVar(const SwappedEnvVar&) = delete;
    SwappedEnvVar& operator=(const SwappedEnvVar&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// A registry bundle holding the files, as an HTTP registry serves it.
inline std::string bundle(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string out = "{\n  \"name\": \"foo\",\n  \"version\": \"1.2.0\",\n  \"files\": [\n";
    for (std::size_t i = 0; i < files.size(); ++i)
        out += "    {\"path\":\"" + ZevoPkg::json_escape(files[i].first) + "\",\"content\":\"" +
               ZevoPkg::json_escape(files[i].second) + "\"}" + (i + 1 < files.size() ? ",\n" : "\n");
    return out + "  ]\n}\n";
}

// Every ZEVO_* variable removed, so the caller's set-up cannot leak in.
inline void clear_zevo_environment() {
    std::vector<std::string> names;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("ZEVO_", 0) == 0) names.push_back(entry.substr(0, entry.find('=')));
    }
    for (const std::string& name : names) ::unsetenv(name.c_str());
}

using Env = std::vector<std::pair<std::string, std::string>>;

// Sets each variable while it lives, then removes it.
class ScopedEnv {
public:
    explicit ScopedEnv(const Env& env) : env_(env) {
        for (const auto& [name, value] : env_) ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : env_) ::unsetenv(name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    Env env_;
};

struct PkgRun {
    int status = -1;
    std::string out, err;
};

inline std::string single_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

// Runs the built zevopkg in `dir` with no ZEVO_* variables but the
// "NAME=value" entries of `env`.
inline PkgRun run_zevopkg(const fs::path& dir, const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {}) {
    clear_zevo_environment();
    const fs::path out = dir / ".zevopkg_stdout", err = dir / ".zevopkg_stderr";
    std::string command = "cd " + single_quoted(dir.string()) + " && ";
    if (!env.empty()) {
        command += "env";
        for (const std::string& entry : env) command += " " + single_quoted(entry);
        command += " ";
    }
    command += single_quoted(ZEVOPKG_BINARY);
    for (const std::string& a : args) command += " " + single_quoted(a);
    command += " >" + single_quoted(out.string()) + " 2>" + single_quoted(err.string());
    PkgRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = read_file(out);
    run.err = read_file(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

// Runs the entry in this process, for the many cases that need no fresh
// process of their own: the standard streams are captured meanwhile.
inline PkgRun run_entry(const std::vector<std::string>& words) {
    std::vector<std::string> args = {"zevopkg"};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
    PkgRun run;
    run.status = ZevoPkg::zevopkg_main(static_cast<int>(args.size()), argv.data());
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

}  // namespace pkg_test
