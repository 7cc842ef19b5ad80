#pragma once
// Folders replaced whole or not at all: a package in the store, a version in
// the registry. The new content is built in a staging folder beside the
// target, synced, and swapped into place in one rename; the old content is
// removed only after that. A removed folder is renamed aside first. A kill at
// any point leaves the old folder or the new one, never a mix, plus at most
// a staging folder that the next command removes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ZevoPkg {

// Staging folders begin with this; every folder scan passes them over.
inline constexpr std::string_view kStagingPrefix = ".zevo_stage_";

bool is_staging_name(const std::filesystem::path& name);

class StagedFolder {
public:
    // Creates a private staging folder beside `target` (whose parent must
    // exist); ready() says whether that worked.
    explicit StagedFolder(std::filesystem::path target);
    // Removes the staging folder unless commit() placed it.
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    bool ready() const { return !path_.empty(); }
    const std::string& error() const { return error_; }
    // Where the new content goes.
    const std::filesystem::path& path() const { return path_; }

    // Syncs every file and folder of the staging tree, gives the folder the
    // mode a plain mkdir would, swaps it with the target (or renames it
    // there when there is none), syncs the parent and removes the old
    // content. False with `error` set when the new content is not in place;
    // the target is then as it was.
    bool commit(std::string& error);

private:
    std::filesystem::path target_, path_;
    std::string error_;
};

// Renames `folder` aside and deletes it; `removed` counts the files and
// folders deleted (0 when nothing was there). False with `error` set when
// it could not be moved; the folder is then untouched.
bool remove_folder_whole(const std::filesystem::path& folder, std::uintmax_t& removed, std::string& error);

// Deletes the staging folders left directly in `parent` by a command that
// was stopped. Only a caller holding the lock over `parent` may call it.
void remove_stray_staging(const std::filesystem::path& parent);

}  // namespace ZevoPkg
