// Standard input and output as raw bytes, for the language server's
// message stream: no stream buffering or translation between the wire and
// the server.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Ignores SIGPIPE, so a write to a client that went away fails with an
// error instead of ending the process.
void zevo_ignore_broken_pipe();

// Buffered reads from a file descriptor (standard input by default).
class ZevoRawReader {
public:
    explicit ZevoRawReader(int fd = 0) : fd_(fd) {}

    // One line up to LF (not included). False at end of input when nothing
    // was read; a last line without LF is returned.
    bool read_line(std::string& line);

    // Appends up to n bytes to out, growing it as bytes arrive; fewer only
    // at end of input. Returns the count appended.
    std::size_t read_bytes(std::size_t n, std::string& out);

private:
    bool fill();

    int fd_;
    char buffer_[65536];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
};

// Writes all bytes to standard output. False when the reader is gone.
bool zevo_write_stdout(std::string_view bytes);
