#pragma once
// The HTTP fixture server (tests/support/http_fixture.js under Node.js) for
// live client tests, plus the environment every such test runs in: no proxy
// variables, NO_PROXY=127.0.0.1, and HOME, CURL_HOME and XDG_CONFIG_HOME on
// an empty folder, so nothing of the user's set-up reaches curl. TMPDIR is a
// private folder too, so a test can see that no temporary file is left.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/path_lookup.h"
#include "platform/environment.h"
#include "stdlib/host/host_test_util.h"

namespace web_test {

class HttpEnvironment {
public:
    HttpEnvironment() {
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy",
                                 "no_proxy", "NO_PROXY", "HOME", "CURL_HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
            saved_.emplace_back(name, zevo_env_get(name));
            zevo_env_set(name, "");
        }
        zevo_env_set("NO_PROXY", "127.0.0.1");
        for (const char* name : {"HOME", "CURL_HOME", "XDG_CONFIG_HOME"}) zevo_env_set(name, home_.root());
        zevo_env_set("TMPDIR", temp_.root());
    }
    ~HttpEnvironment() {
        for (const auto& [name, value] : saved_) zevo_env_set(name, value.value_or(""));
    }
    HttpEnvironment(const HttpEnvironment&) = delete;
    HttpEnvironment& operator=(const HttpEnvironment&) = delete;

    // What is left in the temporary folder.
    std::vector<std::string> temp_entries() const { return temp_.entries(); }

private:
    host_test::ScratchDir home_, temp_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Starts the server, which prints its port; it ends when its standard input
// closes, that is when this object goes away (or after its own lifetime).
class HttpFixture {
public:
    HttpFixture() {
        std::string node = ZevoStd::find_command_on_path("node");
        if (node.empty()) node = ZevoStd::find_command_on_path("nodejs");
        if (node.empty()) {
            ADD_FAILURE() << "Node.js is not installed";
            return;
        }
        const std::string script = std::string(ZEVO_TEST_SUPPORT_DIR) + "/http_fixture.js";
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            execl(node.c_str(), node.c_str(), script.c_str(), "120000", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        std::string port;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') port.push_back(c);
        close(out[0]);
        if (port.empty()) {
            ADD_FAILURE() << "the fixture printed no port";
            return;
        }
        base_ = "http://127.0.0.1:" + port;
    }
    ~HttpFixture() {
        if (stdin_ >= 0) close(stdin_);
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    HttpFixture(const HttpFixture&) = delete;
    HttpFixture& operator=(const HttpFixture&) = delete;

    // "http://127.0.0.1:<port>", or "" when the server did not start.
    const std::string& base() const { return base_; }
    std::string url(const std::string& path) const { return base_ + path; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string base_;
};

}  // namespace web_test
