// The registry transport against the loopback registry: what curl is asked,
// what the server receives, and what the three calls report.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/child_programs.h"
#include "curl_environment.h"
#include "registry/http_transport.h"
#include "registry/registry_location.h"

namespace {

using namespace pkg_test;

// Counts the curl runs and looks at the files handed to curl while they
// exist: the header and body files must be private.
struct CurlWatch {
    int runs = 0;
    // One entry per run, while the three file lists below get one entry per "@" argument and share
    // an index only among themselves.
    std::vector<std::vector<std::string>> argvs;
    std::vector<std::string> file_texts;
    std::vector<unsigned> file_modes;
    std::vector<std::string> file_paths;
};
// Gives the stateless function watching_runner a place to record. It is set only while a Watched
// lives, and the runner does not check it for null.
CurlWatch* g_watch = nullptr;

// Records the call, then runs the real command, so the fake registry still receives a true
// request. The files are read before that last step because the tests expect them gone once the
// transport call returns.
int watching_runner(const std::vector<std::string>& argv, std::string& output) {
    ++g_watch->runs;
    g_watch->argvs.push_back(argv);
    for (const std::string& a : argv) {
        // curl takes a header or body from a file when the argument is written "@path"; a lone "@"
        // names no file and is passed over.
        if (a.size() < 2 || a[0] != '@') continue;
        const std::string path = a.substr(1);
        struct stat st {};
        g_watch->file_paths.push_back(path);
        // A file that stat cannot examine is logged as mode 0, which then fails the 0600
        // comparison in the tests.
        g_watch->file_modes.push_back(::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0);
        g_watch->file_texts.push_back(read_file(path));
    }
    return ZevoPkg::run_capture_command_status(argv, output);
}

// Installs the watching runner for one scope. The pointer is set before the runner and cleared
// after it, so the runner does not meet a null g_watch. Two must not overlap: the inner one would
// reset both on leaving, and the outer would stop recording.
class Watched {
public:
    Watched() {
        g_watch = &watch;
        ZevoPkg::set_http_command_runner_for_testing(watching_runner);
    }
    ~Watched() {
        ZevoPkg::set_http_command_runner_for_testing(nullptr);
        g_watch = nullptr;
    }
    CurlWatch watch;
};

// Looks inside each argument, so a token is found even in the middle of a longer header argument.
bool holds(const std::vector<std::string>& argv, const std::string& needle) {
    for (const std::string& a : argv)
        if (a.find(needle) != std::string::npos) return true;
    return false;
}

TEST(PkgHttpTransport, PostTable) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry;
    const std::string big(3 * 1024 * 1024, 'x');  // large enough for Expect: 100-continue
    struct Case {
        const char* label;
        int status;
        std::string answer;
        std::string token;
        std::string body;
        bool passed;
        std::string out;
    } cases[] = {
        {"ok", 200, "ok\n", "", "{\"a\":1}\n", true, "ok"},
        {"trailing blanks", 200, "{\"id\":\"r1\"} \t\r\n\n", "t0k3n", "{}", true, "{\"id\":\"r1\"}"},
        {"server error", 500, "broken", "", "{}", false, ""},
        {"refused", 403, "no", "t0k3n", "{}", false, ""},
        {"big body", 201, "stored", "t0k3n", "{\"blob\":\"" + big + "\"}", true, "stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row sets the same route again, and the list of recorded requests grows over the
        // whole test, so the row's own request is the last one.
        registry.route("POST", "/api/publish", c.status, c.answer);
        Watched w;
        // A failed post must empty the output: the 500 and 403 rows expect "" in place of this
        // text.
        std::string out = "stale";
        EXPECT_EQ(ZevoPkg::http_post_json(registry.url() + "/api/publish", c.body, c.token, out), c.passed);
        EXPECT_EQ(out, c.out);
        ASSERT_EQ(w.watch.runs, 1);
        const FakeRequest seen = registry.recorded().back();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.target, "/api/publish");
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(seen.header("Content-Type"), "application/json");
        if (c.token.empty()) {
            EXPECT_FALSE(seen.has_header("Authorization"));
        } else {
            EXPECT_EQ(seen.header("Authorization"), "Bearer " + c.token);
            // Other users can often read command lines through the process list, so the token may
            // travel only in the header file.
            EXPECT_FALSE(holds(w.watch.argvs[0], c.token));
        }
        // Both hand-over files were private and are gone.
        ASSERT_EQ(w.watch.file_paths.size(), c.token.empty() ? 1u : 2u);
        for (std::size_t i = 0; i < w.watch.file_paths.size(); ++i) {
            EXPECT_EQ(w.watch.file_modes[i], 0600u);
            EXPECT_FALSE(fs::exists(w.watch.file_paths[i]));
            EXPECT_EQ(fs::path(w.watch.file_paths[i]).filename().string().rfind("zevo_", 0), 0u);
        }
        // With a token the files are header then body, without one just the body. The last is
        // therefore the body file in both cases, and index 0 is the header file whenever there is
        // a token.
        const std::string body_file = fs::path(w.watch.file_paths.back()).filename().string();
        EXPECT_EQ(body_file.rfind("zevo_http_post_", 0), 0u);
        // The size check keeps the start of substr from wrapping below zero on a name shorter than
        // the suffix.
        EXPECT_TRUE(body_file.size() > 5 && body_file.substr(body_file.size() - 5) == ".json");
        if (!c.token.empty()) {
            EXPECT_EQ(w.watch.file_texts[0], "Authorization: Bearer " + c.token + "\n");
        }
    }

    Watched w;
    std::string out = "stale";
    EXPECT_FALSE(ZevoPkg::http_post_json(unreachable_registry_url() + "/api/publish", "{}", "", out));
    EXPECT_EQ(out, "");
}

TEST(PkgHttpTransport, GetTable) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry;
    registry.serve("/index.json", "{\"packages\":[]}\n");
    registry.route("GET", "/api/reports", 401, "denied");
    struct Case {
        const char* label;
        std::string target;
        std::string token;
        std::string body;
    } cases[] = {
        {"plain", "/index.json", "", "{\"packages\":[]}\n"},
        {"with token", "/index.json", "t0k3n", "{\"packages\":[]}\n"},
        {"error status", "/api/reports", "t0k3n", ""},
        {"not served", "/none", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Watched w;
        std::string out = "stale";
        // An empty expected body doubles as the sign of failure: the 401 row and the unserved row
        // must return false.
        EXPECT_EQ(ZevoPkg::http_get_json(registry.url() + c.target, c.token, out), !c.body.empty());
        // Unlike the post, a GET keeps the answer as sent: the index comes back with its final
        // newline, while the post turned "ok\n" into "ok".
        EXPECT_EQ(out, c.body);
        const FakeRequest seen = registry.recorded().back();
        EXPECT_EQ(seen.method, "GET");
        EXPECT_EQ(seen.has_header("Authorization"), !c.token.empty());
        if (!c.token.empty()) {
            EXPECT_EQ(seen.header("Authorization"), "Bearer " + c.token);
            EXPECT_FALSE(holds(w.watch.argvs[0], c.token));
            ASSERT_EQ(w.watch.file_paths.size(), 1u);
            EXPECT_EQ(w.watch.file_modes[0], 0600u);
            EXPECT_FALSE(fs::exists(w.watch.file_paths[0]));
        }
        // http_get_text takes no token, so it is compared only on rows without one. It reports
        // failure as an empty string.
        if (c.token.empty()) {
            EXPECT_EQ(ZevoPkg::http_get_text(registry.url() + c.target), c.body);
        }
    }
    std::string out = "stale";
    EXPECT_FALSE(ZevoPkg::http_get_json(unreachable_registry_url() + "/index.json", "", out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(ZevoPkg::http_get_text(unreachable_registry_url() + "/index.json"), "");
}

TEST(PkgHttpTransport, CurlIgnoresTheUsersConfigurationAndKeepsRedirectsToHttp) {
    Scratch s;
    CurlEnvironment env(s.root());
    // A curlrc that would add a header and a bogus proxy: -q keeps it out.
    s.write(".curlrc", "header = \"X-From-Curlrc: yes\"\nproxy = \"http://127.0.0.1:9\"\n");
    FakeRegistry registry;
    registry.serve("/health", "{\"ok\":true}");
    Watched w;
    EXPECT_EQ(ZevoPkg::http_get_text(registry.url() + "/health"), "{\"ok\":true}");
    EXPECT_FALSE(registry.recorded().back().has_header("X-From-Curlrc"));
    // The order counts, since curl honours -q only as the first option. --globoff keeps brackets
    // and braces in a URL literal, --fail turns statuses from 400 up into a failed exit, and the
    // "=" sets the redirect protocols to exactly these two.
    const std::vector<std::string> head = {"curl", "-q", "--globoff", "-L", "-s", "--fail", "--max-time", "20",
                                           "--proto-redir", "=http,https"};
    // Leaves room for "--" and the URL, and keeps the range below inside the vector. Other
    // arguments may stand between the head and those two.
    ASSERT_GE(w.watch.argvs[0].size(), head.size() + 2);
    EXPECT_EQ(std::vector<std::string>(w.watch.argvs[0].begin(), w.watch.argvs[0].begin() + head.size()), head);
    EXPECT_EQ(w.watch.argvs[0][w.watch.argvs[0].size() - 2], "--");
    EXPECT_EQ(w.watch.argvs[0].back(), registry.url() + "/health");
}

TEST(PkgHttpTransport, UnsafeUrlsAndTokensStartNothing) {
    const std::string url = "http://127.0.0.1:9/x";
    struct Case {
        const char* label;
        std::string url;
        std::string token;
    } cases[] = {
        {"quote in url", url + "\"", ""}, {"CR in url", url + "\r", ""},      {"LF in url", url + "\nx", ""},
        {"LF in token", url, "t0k\n3n"},  {"CR in token", url, "t0k\r3n"},    {"quote in token", url, "t0k\"3n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Watched w;
        std::string out = "kept";
        EXPECT_FALSE(ZevoPkg::http_post_json(c.url, "{}", c.token, out));
        // A refused post leaves the output alone but a refused GET empties it, so the post has to
        // be checked first.
        EXPECT_EQ(out, "kept");
        EXPECT_FALSE(ZevoPkg::http_get_json(c.url, c.token, out));
        EXPECT_EQ(out, "");
        // The URL in the token rows is acceptable by itself, so fetching it here without the token
        // would start curl and break the count of 0 runs.
        if (c.token.empty()) {
            EXPECT_EQ(ZevoPkg::http_get_text(c.url), "");
        }
        EXPECT_EQ(w.watch.runs, 0);
    }
}

TEST(PkgHttpTransport, BodyThatCannotBeWrittenStartsNothing) {
    Scratch s;
    const char* old = std::getenv("TMPDIR");
    // A later setenv may invalidate the pointer from getenv, so the value is copied; afterwards
    // old only tells whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", (s.root() / "missing").c_str(), 1);
    Watched w;
    std::string out = "kept";
    // The checks up to the restore use EXPECT, because a failing ASSERT would return early and
    // leave TMPDIR on the missing folder for later tests.
    EXPECT_FALSE(ZevoPkg::http_post_json("http://127.0.0.1:9/api/publish", "{}", "t0k3n", out));
    EXPECT_EQ(out, "kept");
    EXPECT_FALSE(ZevoPkg::http_get_json("http://127.0.0.1:9/api/reports", "t0k3n", out));
    EXPECT_EQ(w.watch.runs, 0);
    if (old) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

TEST(PkgHttpTransport, RegistryLocation) {
    clear_zevo_environment();
    EXPECT_EQ(ZevoPkg::registry_url(), "");
    EXPECT_EQ(ZevoPkg::registry_token(), "");
    EXPECT_EQ(ZevoPkg::registry_root(), fs::path("registry"));
    // All trailing slashes go while inner ones stay; "///" shrinks to nothing, the same result as
    // with no registry set.
    struct Case {
        std::string value, url;
    } cases[] = {
        {"http://127.0.0.1:5///", "http://127.0.0.1:5"},
        {"http://127.0.0.1:5/base/", "http://127.0.0.1:5/base"},
        {"///", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EnvVar url("ZEVO_REGISTRY_URL", c.value);
        EXPECT_EQ(ZevoPkg::registry_url(), c.url) << c.value;
    }
    EnvVar token("ZEVO_REGISTRY_TOKEN", "t0k3n");
    EnvVar root("ZEVO_REGISTRY", "../reg");
    EXPECT_EQ(ZevoPkg::registry_token(), "t0k3n");
    EXPECT_EQ(ZevoPkg::registry_root(), fs::path("../reg"));
}

// Every endpoint the client uses is programmable on the fake, by method and
// by target with or without its query.
TEST(PkgHttpTransport, FakeRegistryServesEveryEndpoint) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry;
    struct Endpoint {
        const char* method;
        const char* target;
    } endpoints[] = {
        {"GET", "/index.json"},
        {"GET", "/foo/1.0.0/package.zevobundle.json"},
        {"GET", "/foo/latest/package.zevobundle.json"},
        {"POST", "/api/publish"},
        {"GET", "/api/yanks"},
        {"POST", "/api/yank"},
        {"GET", "/api/owners"},
        {"POST", "/api/tokens/recover"},
        {"GET", "/api/advisories?name=foo&version=1.0.0&severity=high&status=active"},
        {"POST", "/api/advisories"},
        {"POST", "/api/report"},
        {"GET", "/api/reports"},
        {"POST", "/api/reports/review"},
        {"GET", "/api/stats"},
        {"GET", "/api/analytics"},
        {"GET", "/health"},
        {"GET", "/keys/key1.pem"},
        {"GET", "/api/package/foo/1.0.0"},
    };
    // The answer repeats the target, so a request matched to the wrong route shows up in the text.
    // That works because all routes stand before the first request.
    for (const Endpoint& e : endpoints) registry.route(e.method, e.target, 200, std::string("answer ") + e.target);
    for (const Endpoint& e : endpoints) {
        SCOPED_TRACE(e.target);
        std::string out;
        if (std::string(e.method) == "POST") {
            EXPECT_TRUE(ZevoPkg::http_post_json(registry.url() + e.target, "{}", "", out));
        } else {
            out = ZevoPkg::http_get_text(registry.url() + e.target);
        }
        EXPECT_EQ(out, std::string("answer ") + e.target);
        EXPECT_EQ(registry.recorded().back().method, e.method);
    }
    // A bare path answers any query; a target with a query wins over it.
    registry.serve("/api/advisories", "bare");
    EXPECT_EQ(ZevoPkg::http_get_text(registry.url() + "/api/advisories?name=bar"), "bare");
    EXPECT_EQ(ZevoPkg::http_get_text(registry.url() + "/api/advisories?name=foo&version=1.0.0&severity=high&status=active"),
              "answer /api/advisories?name=foo&version=1.0.0&severity=high&status=active");
    // A method answers only its own routes.
    std::string out;
    // The table holds /api/owners for GET only, so this POST finds no route and fails.
    EXPECT_FALSE(ZevoPkg::http_post_json(registry.url() + "/api/owners", "{}", "", out));
}

// Escaping goes byte by byte with upper-case hex: the two bytes C3 A9 become "%C3%A9". A space
// turns into "%20", not "+", and "~" is escaped too, while letters, digits, "-", "." and "_" pass
// through.
TEST(PkgHttpTransport, QueryEscape) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a b~\xC3\xA9", "a%20b%7E%C3%A9"},
        {"a b", "a%20b"},
        {"Az09-._", "Az09-._"},
        {"+/&=?%", "%2B%2F%26%3D%3F%25"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ZevoPkg::query_escape(c.in), c.out) << c.in;
}

}  // namespace
