// Asynchronous HTTP tasks against real curl and the fixture server: bodies
// and headers arrive unchanged, an error status still gives its body, two
// tasks with bodies at once, a cancelled transfer leaves neither a curl
// process nor a body file, and the body file itself.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "stdlib/async/async_runtime.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/encoding.h"
#include "stdlib/web/async_http_tasks.h"
#include "stdlib/web/http_fixture.h"
#include "stdlib/web/web_test_util.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using web_test::dict;
using web_test::field;
using web_test::text;

// The result of awaiting a task, or its failure.
std::string outcome(const Value& id) {
    try {
        return call("async_await", {id}).as_str();
    } catch (const JitThrow& e) {
        return e.message;
    }
}

// How many curl processes are children of this one.
int curl_children() {
    int count = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return -1;
    while (const dirent* e = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        long ppid = 0;
        char state = 0;
        std::istringstream rest(line.substr(close + 1));
        rest >> state >> ppid;
        if (comm == "curl" && ppid == getpid() && state != 'Z') ++count;
    }
    closedir(proc);
    return count;
}

class AsyncHttpLive : public builtin_test::HeapTest {
protected:
    void TearDown() override {
        EXPECT_TRUE(env_.temp_entries().empty()) << "temporary files left: " << env_.temp_entries().size();
        // Joins the shared runtime's workers, so later tests that fork
        // (death tests) do not inherit a runtime whose threads are gone.
        EXPECT_TRUE(ZevoStd::async_runtime().configure(ZevoStd::AsyncRuntime::default_workers(),
                                                       ZevoStd::AsyncRuntime::kDefaultQueue));
        HeapTest::TearDown();
    }
    Value echoed(const Value& id) { return call("json_parse", {Value::string(outcome(id))}); }

    web_test::HttpEnvironment env_;
    web_test::HttpFixture server_;
};

TEST_F(AsyncHttpLive, ResultsAreTheBodies) {
    ASSERT_FALSE(server_.base().empty());
    EXPECT_EQ(outcome(call("async_http_get", {text(server_.url("/status/500"))})), "status 500");
    EXPECT_EQ(outcome(call("async_http_request", {dict({{"url", text(server_.url("/status/404"))}})})),
              "status 404");

    // Two requests with bodies at once: each body file is its own.
    const std::string body_a("a\0\r\n\"$(id)'", 11), body_b = "second body";
    const Value headers = dict({{"X-Token", text("$(id) %PATH%")}});
    const Value a = call("async_http_request", {dict({{"url", text(server_.url("/echo"))},
                                                      {"method", text("put")},
                                                      {"body", text(body_a)},
                                                      {"headers", headers}})});
    const Value b = call("async_http_request",
                         {dict({{"url", text(server_.url("/echo"))}, {"query", dict({{"q", text("x y")}})},
                                {"body", text(body_b)}})});
    const Value ea = echoed(a), eb = echoed(b);
    EXPECT_EQ(field(ea, "method").as_str(), "PUT");
    EXPECT_EQ(ZevoStd::base64_decode_text(field(ea, "body").as_str(), 1, "t"), body_a);
    EXPECT_EQ(field(field(ea, "headers"), "x-token").as_str(), "$(id) %PATH%");
    EXPECT_EQ(field(field(ea, "headers"), "content-type").as_str(), "application/json");
    EXPECT_EQ(field(eb, "method").as_str(), "POST");
    EXPECT_EQ(field(eb, "query").as_str(), "q=x%20y");
    EXPECT_EQ(ZevoStd::base64_decode_text(field(eb, "body").as_str(), 1, "t"), body_b);
}

TEST_F(AsyncHttpLive, CancellingARunningRequestStopsCurl) {
    ASSERT_FALSE(server_.base().empty());
    const Value id = call("async_http_request", {dict({{"url", text(server_.url("/slow/10000"))},
                                                       {"body", text("payload")},
                                                       {"headers", dict({{"X-A", text("1")}})}})});
    while (curl_children() == 0 && !call("async_ready", {id}).truthy()) usleep(1000);
    ASSERT_EQ(curl_children(), 1) << outcome(id);
    EXPECT_TRUE(call("async_cancel", {id}).truthy());
    EXPECT_EQ(outcome(id), "async_await(): task " + std::to_string(static_cast<int>(id.as_num())) + " cancelled");
    EXPECT_EQ(curl_children(), 0);
    // TearDown: the body and header files are gone as well.
}

TEST(AsyncHttpBodyFile, PrivateFileOfTheFixedName) {
    web_test::HttpEnvironment env;
    const std::string path = ZevoStd::async_write_request_body_temp(std::string("x\0y", 3), 1);
    const std::string name = std::filesystem::path(path).filename();
    const std::string head = "zevo_async_http_request_" + std::to_string(getpid()) + "_";
    ASSERT_EQ(name.rfind(head, 0), 0u) << name;
    ASSERT_GT(name.size(), head.size() + 5);
    EXPECT_EQ(name.substr(name.size() - 5), ".body");
    const long n = std::stol(name.substr(head.size()));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("x\0y", 3));
    std::filesystem::remove(path);

    // A name that is taken is skipped, and its file left alone.
    const std::string taken = std::filesystem::path(path).parent_path() / (head + std::to_string(n + 1) + ".body");
    std::ofstream(taken) << "theirs";
    const std::string next = ZevoStd::async_write_request_body_temp("", 1);
    EXPECT_EQ(std::filesystem::path(next).filename(), head + std::to_string(n + 2) + ".body");
    EXPECT_EQ(std::filesystem::file_size(next), 0u);
    std::ifstream theirs(taken);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");
    std::filesystem::remove(next);
    std::filesystem::remove(taken);
}

}  // namespace

namespace {

// A zero byte in a file URL would make the OS open the shorter name.
TEST(AsyncHttpFileUrl, ZeroByteNamesNoFile) {
    host_test::ScratchDir dir;
    const std::string real = dir.put("x.sh", "secret");
    try {
        ZevoStd::async_read_text_file_cancellable(real + std::string("\0.txt", 5), 4, "async_http_get", {});
        ADD_FAILURE() << "the shorter name was read";
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "async_http_get(): file URL must name a regular file");
        EXPECT_EQ(e.line, 4);
    }
    EXPECT_EQ(ZevoStd::async_read_text_file_cancellable(real, 4, "async_http_get", {}), "secret");
}

}  // namespace
