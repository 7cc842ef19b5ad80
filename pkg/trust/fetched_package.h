#pragma once
// The checks a registry package passes after it is unpacked outside the
// store and before it goes in: the index's hash for its version, and its
// signature.

#include <filesystem>
#include <string>

namespace ZevoPkg {

// A private folder (0700) in the temporary directory, removed with
// everything in it when the object goes.
class PrivateScratchFolder {
public:
    explicit PrivateScratchFolder(const std::string& prefix);
    ~PrivateScratchFolder();
    PrivateScratchFolder(const PrivateScratchFolder&) = delete;
    PrivateScratchFolder& operator=(const PrivateScratchFolder&) = delete;

    // Empty when no folder could be made.
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

// True when the unpacked package `folder` may be installed as name@version:
// its canonical hash (or `bundle_hash`, the SHA-256 of the bundle text it
// came from, empty for a folder) equals the hash the registry index records
// for that version, when it records one; and its zevo.pkg.sig verifies,
// when present or when a trust anchor is configured (then only a
// public-key signature by a trusted key passes). `why` says what failed.
bool check_registry_package(const std::filesystem::path& folder, const std::string& name, const std::string& version,
                            const std::string& bundle_hash, std::string& why);

}  // namespace ZevoPkg
