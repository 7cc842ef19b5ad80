// URLs read the way a request uses them: what they normalise to, which are
// refused for reading two ways, how a Location resolves, and which prefixes
// cover them.

#include <gtest/gtest.h>

#include <string>

#include "stdlib/web/url_target.h"

namespace {

using ZevoStd::url_prefix_covers;
using ZevoStd::url_target_parse;
using ZevoStd::url_target_resolve;
using ZevoStd::url_target_text;

// Parses and writes the URL back, or gives a marker that no URL can equal, so one table can hold
// both normal forms and refusals.
std::string normal(const std::string& url) {
    const auto t = url_target_parse(url);
    return t ? url_target_text(*t) : "<refused>";
}

// Escapes are read before dot segments are resolved, so /api/%2e%2E/x becomes /x, and surplus ..
// segments stop at the root. %7e turns into ~ but %3a stays escaped, in capitals. The default port
// and the fragment go, and dots in a query are left alone.
TEST(UrlTarget, NormalisesWhatIsRequested) {
    const struct {
        const char* url;
        const char* text;
    } cases[] = {
        {"HTTP://Example.COM/a", "http://example.com/a"},
        {"http://h:80/a", "http://h/a"},
        {"https://h:443", "https://h/"},
        {"http://h:8080/api/../secret", "http://h:8080/secret"},
        {"http://h/api/%2e%2E/x", "http://h/x"},
        {"http://h/a/./b/../../../c", "http://h/c"},
        {"http://h/a/b/..", "http://h/a/"},
        {"http://h/%7euser/%41%3a%3F", "http://h/~user/A%3A%3F"},
        {"http://h/caf\xc3\xa9", "http://h/caf%C3%A9"},
        {"http://h/p?q=../x&r=%2f#frag/../..", "http://h/p?q=../x&r=%2F"},
        {"http://h#/api/", "http://h/"},
        {"http://u:p@h:1/x", "http://u:p@h:1/x"},
        {"http://[::1]:9/x", "http://[::1]:9/x"},
        {"http://h/[1-5]{a,b}", "http://h/[1-5]{a,b}"},
        // Read two ways, or not at all.
        {"http://a@b@c/", "<refused>"},
        {"http://h/a b", "<refused>"},
        {"http://h/a\tb", "<refused>"},
        {"http://h\\@evil/", "<refused>"},
        {"http://h/..%2Fsecret", "<refused>"},
        {"http://h/%5c", "<refused>"},
        {"http://h/%zz", "<refused>"},
        {"http://h/%4", "<refused>"},
        {"http://h:0/", "<refused>"},
        {"http://h:65536/", "<refused>"},
        {"http://h:8a/", "<refused>"},
        {"http:///x", "<refused>"},
        {"http://ex%41mple.com/", "<refused>"},
        {"http://[::1/", "<refused>"},
        {"ftp://h/", "<refused>"},
        {"file:///etc/passwd", "<refused>"},
    };
    // Among the refusals, ports 0 and 65536 lie just outside the valid range. An escaped slash is
    // refused in the path, while the query row keeps its own as %2F.
    for (const auto& c : cases) EXPECT_EQ(normal(c.url), c.text) << c.url;
}

TEST(UrlTarget, ResolvesLocations) {
    const auto base = url_target_parse("http://u@h:8/a/b/c?q=1");
    // Stops here if the base was refused, because the loop dereferences it.
    ASSERT_TRUE(base);
    const struct {
        const char* location;
        const char* text;
    } cases[] = {
        {"d", "http://u@h:8/a/b/d"},
        {"../d?x", "http://u@h:8/a/d?x"},
        {"/d", "http://u@h:8/d"},
        {"?z", "http://u@h:8/a/b/c?z"},
        {"", "http://u@h:8/a/b/c?q=1"},
        {"//other:9/p", "http://other:9/p"},
        {"https://other/p#f", "https://other/p"},
        {"/../../x", "http://u@h:8/x"},
        {"file:///etc/passwd", "<refused>"},
        {"mailto:x", "<refused>"},
    };
    for (const auto& c : cases) {
        // A relative path replaces what follows the last slash, so d against /a/b/c gives /a/b/d
        // without the old query. "?z" keeps the path, and an empty location keeps both. The user u
        // stays for locations on the same host but is not carried over to another one.
        const auto t = url_target_resolve(*base, c.location);
        EXPECT_EQ(t ? url_target_text(*t) : "<refused>", c.text) << c.location;
    }
}

TEST(UrlTarget, PrefixesCoverByParts) {
    const struct {
        const char* prefix;
        const char* url;
        bool covered;
    } cases[] = {
        {"http://127.0.0.1:5/api/", "http://127.0.0.1:5/api/x", true},
        {"http://127.0.0.1:5/api/", "http://127.0.0.1:5/api/../x", false},
        {"http://127.0.0.1:5/api/", "http://127.0.0.1:50/api/x", false},
        {"http://127.0.0.1:5/api/", "http://127.0.0.1:5@127.0.0.1:6/api/x", false},
        {"http://127.0.0.1:5/api/", "https://127.0.0.1:5/api/x", false},
        {"http://127.0.0.1:5", "http://127.0.0.1:5/anything", true},
        {"http://127.0.0.1", "http://127.0.0.1.evil.example/", false},
        {"https://api.example", "https://api.example.com.evil/", false},
        {"http://h/", "http://h:80/x", true},
        {"http://h/", "http://H/x", true},
        {"http://h/api", "http://h/apix", true},
        {"http://u@h/", "http://u@h/x", true},
        {"http://u@h/", "http://v@h/x", false},
        {"http://u@h/", "http://h/x", false},
        {"http://h/s?k=", "http://h/s?k=v", true},
        {"http://h/s?k=", "http://h/s/x?k=v", false},
        {"https://", "https://any.example/x", true},
        {"https://", "https://u@any.example/x", false},
        {"https://", "http://any.example/x", false},
        {"not a url", "http://h/", false},
    };
    for (const auto& c : cases) {
        const auto url = url_target_parse(c.url);
        // The URL must parse, or a refusal could pass for "not covered". The prefix is not checked
        // this way, since the last row has one that is no URL and covers nothing.
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(url_prefix_covers(c.prefix, *url), c.covered) << c.prefix << " " << c.url;
    }
}

}  // namespace
