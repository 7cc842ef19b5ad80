// Temporary files in the system's temporary folder ($TMPDIR, else /tmp).
//
// Each is created exclusively with O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600 and
// close-on-exec, under an unpredictable name "zevo_" + prefix + random +
// suffix; a name that already exists is never opened, only retried with new
// random characters. The object removes its file when it goes away.
#pragma once

#include <string>

// The temporary folder: $TMPDIR without trailing slashes, else /tmp.
std::string zevo_temp_folder();

class ZevoTempFile {
public:
    // Throws std::runtime_error when no file can be created.
    explicit ZevoTempFile(const std::string& prefix, const std::string& suffix = "");
    ~ZevoTempFile();
    ZevoTempFile(const ZevoTempFile&) = delete;
    ZevoTempFile& operator=(const ZevoTempFile&) = delete;

    const std::string& path() const noexcept { return path_; }
    // The open descriptor, or -1 after close().
    int fd() const noexcept { return fd_; }

    // Writes every byte; false on a write error.
    bool write_all(const std::string& bytes) noexcept;
    // Closes the descriptor (the file stays until destruction); false when
    // the close reports an error.
    bool close() noexcept;
    // Leaves the file in place when the object goes away (for files that
    // outlive the call that made them and are removed by someone else).
    void keep() noexcept { keep_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool keep_ = false;
};
