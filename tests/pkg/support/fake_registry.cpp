/*
 * Answers HTTP requests from a table of routes on a background thread, one connection at a time.
 * The constructor binds and listens before it starts run, which polls for clients and hands each
 * to answer; that reads the head and body, looks up the route, records the request and replies.
 * The test's thread and the server's share routes_ and recorded_, so both are touched only under
 * mutex_. The destructor raises stopping_, joins the thread and closes the listener last.
 */
#include "support/fake_registry.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace pkg_test {

namespace {

// Bounds on what one request may take: a head of 64 KiB, a body of 64 MiB,
// 5 seconds of silence.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 64u * 1024 * 1024;
// The limit applies to each wait for data, so a slow client that keeps sending may take longer in
// total.
constexpr int kReadTimeoutMs = 5000;
// The accept loop wakes this often to see whether the test is over.
constexpr int kAcceptPollMs = 50;

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string trimmed(const std::string& text) {
    const std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        // Other codes get a filler phrase, so 302 goes out as "302 Status"; clients act on the
        // number.
        default: return "Status";
    }
}

bool send_all(int client, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, a client
        // that has already hung up would end the whole test process with SIGPIPE.
        const ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Appends what arrives within the time-out; false on silence, close or error.
bool read_more(int client, std::string& into) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, kReadTimeoutMs) <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::read(client, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

// Port 0 lets the kernel pick a free port, and getsockname then tells which one it was. The caller
// owns the returned descriptor; on failure it is closed here and an exception thrown.
int bound_loopback_socket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("fake registry: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("fake registry: cannot bind 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

std::string FakeRequest::header(const std::string& name) const {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers)
        if (lower(key) == wanted) return value;
    return "";
}

// Tells a header sent with an empty value from one that is absent, which header() reports alike.
bool FakeRequest::has_header(const std::string& name) const {
    const std::string wanted = lower(name);
    for (const auto& entry : headers)
        if (lower(entry.first) == wanted) return true;
    return false;
}

FakeRegistry::FakeRegistry() {
    listener_ = bound_loopback_socket(port_);
    // The destructor does not run when a constructor throws, so the socket has to be closed here
    // by hand.
    if (::listen(listener_, 64) != 0) {
        ::close(listener_);
        throw std::runtime_error("fake registry: cannot listen on 127.0.0.1");
    }
    thread_ = std::thread([this] { run(); });
}

FakeRegistry::~FakeRegistry() {
    // An idle loop notices the flag within one poll of 50 ms; a request in progress is finished
    // first. Closing the listener before the join could leave the thread polling a descriptor
    // number that has been reused.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

void FakeRegistry::route(const std::string& method, const std::string& target, int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Programming the same method and target again replaces the earlier answer, whether it came
    // from route or redirect.
    routes_[{method, target}] = Answer{status, body, ""};
}

void FakeRegistry::redirect(const std::string& method, const std::string& target, int status,
                            const std::string& location) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[{method, target}] = Answer{status, "", location};
}

std::string FakeRegistry::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> FakeRegistry::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> targets;
    for (const FakeRequest& r : recorded_) targets.push_back(r.target);
    return targets;
}

std::vector<FakeRequest> FakeRegistry::recorded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return recorded_;
}

bool FakeRegistry::find_answer(const std::string& method, const std::string& target, Answer& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = routes_.find({method, target});
    // "/api/advisories?name=foo" without a route of its own falls back to "/api/advisories". When
    // nothing matches, out is left untouched, so the caller's default stands.
    if (it == routes_.end()) it = routes_.find({method, target.substr(0, target.find('?'))});
    if (it == routes_.end()) return false;
    out = it->second;
    return true;
}

void FakeRegistry::run() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kAcceptPollMs) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        answer(client);
        ::close(client);
    }
}

void FakeRegistry::answer(int client) {
    std::string data;
    std::size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        // Returning without a reply makes run close the connection, which the client sees as a
        // dropped request.
        if (data.size() > kMaxHead || !read_more(client, data)) return;
    }
    FakeRequest request;
    const std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    const std::string first_line = head.substr(0, line_end);
    const std::size_t first = first_line.find(' ');
    const std::size_t second = first_line.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return;
    request.method = first_line.substr(0, first);
    request.target = first_line.substr(first + 1, second - first - 1);
    // head excludes the blank line that ends it, so the last header has no line break after it;
    // line_end then becomes npos and the loop stops.
    while (line_end != std::string::npos) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line = head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) request.headers.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
    }

    std::size_t length = 0;
    const std::string declared = request.header("Content-Length");
    if (!declared.empty()) length = std::strtoull(declared.c_str(), nullptr, 10);
    if (length > kMaxBody) return;
    // Reads do not stop at the end of the head, so the first part of the body may already be in
    // data.
    request.body = data.substr(head_end + 4);
    // A client that sent this header may hold its body back until told to go on, and the loop
    // below would then wait in vain.
    if (request.body.size() < length && lower(request.header("Expect")) == "100-continue" &&
        !send_all(client, "HTTP/1.1 100 Continue\r\n\r\n"))
        return;
    while (request.body.size() < length)
        if (!read_more(client, request.body)) return;
    // Drops whatever arrived beyond the declared length; with no Content-Length the body becomes
    // empty.
    request.body.resize(length);

    Answer reply{404, "", ""};
    find_answer(request.method, request.target, reply);
    {
        // Recorded before the reply is sent, so a test that has its answer will find the request
        // in requests().
        std::lock_guard<std::mutex> lock(mutex_);
        recorded_.push_back(request);
    }
    const std::string location = reply.location.empty() ? "" : "\r\nLocation: " + reply.location;
    send_all(client, "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + location +
                         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(reply.body.size()) +
                         "\r\nConnection: close\r\n\r\n" + reply.body);
}

std::string unreachable_registry_url() {
    int port = 0;
    ::close(bound_loopback_socket(port));
    return "http://127.0.0.1:" + std::to_string(port);
}

void use_loopback_without_proxy() {
    // Both spellings are covered because programs differ in which they read. The change lasts in
    // this process and reaches children that inherit its environment.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
}

}  // namespace pkg_test
