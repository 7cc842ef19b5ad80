// Raw descriptor reads and writes for the message stream.

#include "platform/raw_stdio.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/file_io.h"

void zevo_ignore_broken_pipe() { ::signal(SIGPIPE, SIG_IGN); }

// Both callers get here only once begin_ has caught up with end_, since resetting the indexes
// discards whatever is unread. End of file and any read error except EINTR set eof_, which is
// never cleared, so later calls return false without reading again.
bool ZevoRawReader::fill() {
    if (eof_) return false;
    begin_ = end_ = 0;
    for (;;) {
        ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
        if (n > 0) {
            end_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        eof_ = true;
        return false;
    }
}

bool ZevoRawReader::read_line(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        // Set once any bytes have been seen, any makes an unfinished last line count as a line.
        if (begin_ == end_ && !fill()) return any;
        any = true;
        const char* start = buffer_ + begin_;
        const void* lf = std::memchr(start, '\n', end_ - begin_);
        if (lf) {
            // With "ab\ncd" buffered, n is 2: "ab" is appended and begin_ moves by 3, past the LF,
            // leaving "cd" for the next read_line or read_bytes.
            std::size_t n = static_cast<const char*>(lf) - start;
            line.append(start, n);
            begin_ += n + 1;
            return true;
        }
        line.append(start, end_ - begin_);
        begin_ = end_;
    }
}

std::size_t ZevoRawReader::read_bytes(std::size_t n, std::string& out) {
    std::size_t got = 0;
    while (got < n) {
        if (begin_ == end_ && !fill()) break;
        std::size_t take = std::min(n - got, end_ - begin_);
        out.append(buffer_ + begin_, take);
        begin_ += take;
        got += take;
    }
    return got;
}

bool zevo_write_stdout(std::string_view bytes) { return zevo_write_all(1, bytes.data(), bytes.size()); }

