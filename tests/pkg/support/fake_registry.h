#pragma once
// A registry service on the loopback interface for the package manager's
// HTTP tests. It binds 127.0.0.1 on a free port and answers each request
// from a table of programmed routes: a method and a target, where a target
// with a query ("/api/advisories?name=foo") is looked up before its bare
// path. Unprogrammed targets get 404 with an empty body. It records every
// request (method, target, headers, body), answers "Expect: 100-continue",
// closes each connection after one answer, gives up on a client that stops
// sending, and stops with its destructor.

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pkg_test {

struct FakeRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (any letter case); empty when absent.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
};

class FakeRegistry {
public:
    FakeRegistry();
    ~FakeRegistry();
    FakeRegistry(const FakeRegistry&) = delete;
    FakeRegistry& operator=(const FakeRegistry&) = delete;

    // Answers `method target` with the status and body from now on.
    void route(const std::string& method, const std::string& target, int status, const std::string& body);
    // `method target` answered with a redirect status and a Location header.
    void redirect(const std::string& method, const std::string& target, int status, const std::string& location);
    // GET target answered 200 with body.
    void serve(const std::string& target, const std::string& body) { route("GET", target, 200, body); }

    // "http://127.0.0.1:PORT"
    std::string url() const;
    // Every request target seen so far, in order.
    std::vector<std::string> requests() const;
    // Every request seen so far, in order.
    std::vector<FakeRequest> recorded() const;

private:
    struct Answer {
        int status = 200;
        std::string body;
        std::string location;  // empty: no Location header
    };
    void run();
    void answer(int client);
    bool find_answer(const std::string& method, const std::string& target, Answer& out) const;

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Answer> routes_;
    std::vector<FakeRequest> recorded_;
    std::thread thread_;
};

// A loopback URL on which nothing listens: a port bound, then closed.
std::string unreachable_registry_url();

// Proxy variables cleared and the loopback address exempted, so curl talks
// to the fake registry directly.
void use_loopback_without_proxy();

}  // namespace pkg_test
