#pragma once
// A registry service on the loopback interface for the package manager's
// HTTP tests: it binds 127.0.0.1 on a free port, answers GET requests from
// a table of fixtures (the path without its query selects the answer),
// records every request target, and stops with the test.

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pkg_test {

class FakeRegistry {
public:
    FakeRegistry();
    ~FakeRegistry();
    FakeRegistry(const FakeRegistry&) = delete;
    FakeRegistry& operator=(const FakeRegistry&) = delete;

    // Answers 200 with `body` for `path` ("/index.json"); other paths 404.
    void serve(const std::string& path, const std::string& body);
    // "http://127.0.0.1:PORT"
    std::string url() const;
    // Every request target seen so far ("/api/advisories?name=..."), in order.
    std::vector<std::string> requests() const;

private:
    void run();
    void answer(int client);

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> fixtures_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// Proxy variables cleared and the loopback address exempted, so curl talks
// to the fake registry directly.
void use_loopback_without_proxy();

}  // namespace pkg_test
