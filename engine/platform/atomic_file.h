// Replacing a file without ever leaving a partial one behind.
//
// The bytes go to a temporary file created exclusively (mode 0600, "zevo_"
// prefix) in the target's own folder, so the final rename stays on one file
// system and is atomic. Every write, the flush to disk and the close are
// checked; only when all of them succeed is the temporary renamed over the
// target. Any failure removes the temporary, leaves the target as it was and
// throws std::system_error (a std::runtime_error carrying the errno).
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

// The mode a target that did not exist before ends with: what a plain
// create would give (0666 less the umask), or 0600 for files that hold a
// secret; owner_always is 0600 even when the target had another mode.
enum class AtomicNewFileMode { plain_create, owner_only, owner_always };

class AtomicFileWriter {
public:
    // Creates the temporary beside `target`; throws when it cannot.
    explicit AtomicFileWriter(const std::string& target,
                              AtomicNewFileMode new_mode = AtomicNewFileMode::plain_create);
    // Removes the temporary unless commit() succeeded.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // A buffered binary stream into the temporary. A failed write puts the
    // stream in a failed state and makes commit() throw. seekp() writes out
    // what is buffered and moves the file offset, so a header can be
    // rewritten once the rest is known.
    std::ostream& stream();

    // Flushes, syncs and closes the temporary, then renames it over the
    // target. An existing target's permission bits are kept. Throws (after
    // removing the temporary) when any step fails.
    void commit();

    // The steps of commit() one at a time, for callers that inspect the
    // target between closing the temporary and renaming it. Each returns 0
    // or the errno of the failure; after a failure the destructor still
    // removes the temporary. The renamed file keeps an existing target's
    // permission bits, else gets 0666 less the process umask.
    int finish_writing() noexcept;  // flush and sync
    int close_temp() noexcept;
    int replace_target() noexcept;

    const std::string& temp_path() const noexcept { return temp_path_; }

private:
    class Buffer;
    void discard() noexcept;
    int flush_stream() noexcept;

    std::string target_;
    std::string temp_path_;
    int fd_ = -1;
    AtomicNewFileMode new_mode_;
    bool committed_ = false;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

// Replaces `target` with exactly `bytes`.
void zevo_write_file_atomic(const std::string& target, std::string_view bytes);
