#pragma once
// A folder a command creates for what it is about to write: when the
// command fails before anything is kept in it, the folders it made are
// removed again, so a failed command leaves no empty folders behind.

#include <filesystem>
#include <string>
#include <vector>

namespace ZevoPkg {

class CreatedFolder {
public:
    // Creates `folder` with its missing parents; ready() says whether that
    // worked.
    explicit CreatedFolder(const std::filesystem::path& folder);
    // Unless keep() was called, removes the folders the constructor made
    // that are still empty, deepest first.
    ~CreatedFolder();
    CreatedFolder(const CreatedFolder&) = delete;
    CreatedFolder& operator=(const CreatedFolder&) = delete;

    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    void keep() { made_.clear(); }

private:
    std::vector<std::filesystem::path> made_;  // deepest first
    std::string error_;
};

}  // namespace ZevoPkg
