// The script's own standard error under the debug protocol: relayed,
// escaped, and never between an event's first byte and its last.
#include <string>
#include <string_view>

#include "cli/debug_protocol.h"
#include "platform/stderr_relay.h"

namespace zevo::cli {

namespace {

// The real standard error, buffered; written only with the relay held.
class RelayedErrorOut : public std::streambuf {
public:
    RelayedErrorOut() { setp(buffer_, buffer_ + sizeof buffer_); }

protected:
    int overflow(int c) override {
        flush_out();
        if (c != traits_type::eof()) {
            *pptr() = static_cast<char>(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        flush_out();
        return 0;
    }

private:
    void flush_out() {
        zevo_stderr_relay_write(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
        setp(buffer_, buffer_ + sizeof buffer_);
    }

    char buffer_[4096];
};

// Collects one event line; a flush writes it after a drain of the relay.
class RelayedEventBuf : public std::streambuf {
public:
    RelayedEventBuf(ScriptOutputFilter& script, RelayedErrorOut& out) : script_(script), out_(out) {}

protected:
    int overflow(int c) override {
        if (c != traits_type::eof()) line_ += static_cast<char>(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        line_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override {
        if (line_.empty()) return 0;
        zevo_stderr_relay_drain([this] {
            script_.end_script_line();
            out_.sputn(line_.data(), static_cast<std::streamsize>(line_.size()));
            out_.pubsync();
        });
        line_.clear();
        return 0;
    }

private:
    ScriptOutputFilter& script_;
    RelayedErrorOut& out_;
    std::string line_;
};

struct Relay {
    RelayedErrorOut out;
    ScriptOutputFilter script{&out};
    RelayedEventBuf events{script, out};
};

}  // namespace

std::streambuf* start_script_error_relay() {
    // Lives to the end of the process: the relay runs until its exit handler.
    static Relay* relay = [] {
        Relay* r = new Relay;
        const bool started = zevo_start_stderr_relay(
            [r](std::string_view bytes) {
                r->script.sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                r->script.pubsync();
            },
            [r] { r->script.finish(); });
        if (started) return r;
        delete r;
        return static_cast<Relay*>(nullptr);
    }();
    return relay ? &relay->events : nullptr;
}

}  // namespace zevo::cli
