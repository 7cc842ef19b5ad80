#pragma once
// What the zevopkg benchmarks share: whole-file writes and a scratch folder
// that is worked in while it lives.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace pkg_bench {

namespace fs = std::filesystem;

inline void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A fresh folder for one benchmark, worked in while it lives.
class Workspace {
public:
    explicit Workspace(const std::string& tag)
        : root_(fs::temp_directory_path() / ("zevo_pkg_bench_" + tag + "_" + std::to_string(::getpid()))),
          old_(fs::current_path()) {
        fs::remove_all(root_);
        fs::create_directories(root_);
        fs::current_path(root_);
    }
    ~Workspace() {
        fs::current_path(old_);
        fs::remove_all(root_);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_, old_;
};

}  // namespace pkg_bench
