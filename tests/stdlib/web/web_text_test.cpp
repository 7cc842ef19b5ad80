// The shared pieces of the web text codecs: header lookup and trimming,
// the Retry-After text rule and reason phrases.

#include <gtest/gtest.h>

#include <string>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/web/http_headers.h"
#include "stdlib/web/http_status.h"
#include "stdlib/web/web_test_util.h"

namespace {

using namespace ZevoStd;
using web_test::dict;
using web_test::text;

// The header dicts are garbage-collected objects, so these tests need the heap fixture.
class HeaderFind : public builtin_test::HeapTest {};

TEST_F(HeaderFind, FoldsAsciiOnly) {
    const Value h = dict({{"Content-TYPE", text("a")}, {"X-\xC3\x89", text("b")}});
    ASSERT_NE(http_header_find(h.as_dict(), "content-type"), nullptr);
    EXPECT_EQ(http_header_find(h.as_dict(), "CONTENT-type")->as_str(), "a");
    EXPECT_NE(http_header_find(h.as_dict(), "x-\xC3\x89"), nullptr);
    EXPECT_EQ(http_header_find(h.as_dict(), "x-\xC3\xA9"), nullptr);  // no folding above ASCII
    // The whole name has to match; a name that is one letter short finds nothing.
    EXPECT_EQ(http_header_find(h.as_dict(), "content-typ"), nullptr);
    EXPECT_EQ(http_header_find(dict({}).as_dict(), "a"), nullptr);
}

TEST(HeaderTrim, RemovesTheSixAsciiSpaces) {
    // The space between a and b stays, because just the two ends are trimmed.
    EXPECT_EQ(http_header_trim(" \t\n\v\f\ra b\r\n"), "a b");
    EXPECT_EQ(http_header_trim(" \t "), "");
    EXPECT_EQ(http_header_trim("\xC2\xA0x"), "\xC2\xA0x");  // a no-break space is not white space
}

TEST(RetryAfterText, DeltaSecondsOnly) {
    // Seconds become milliseconds within the range of a 32-bit int: 2147483 gives 2147483000,
    // while 2147484 would pass 2147483647. Signs, fractions and dates are not plain digits, so
    // they are refused.
    const std::pair<const char*, long long> cases[] = {
        {" 120 ", 120000}, {"0", 0}, {"007", 7000}, {"2147483", 2147483000}, {"2147484", -1},
        {"99999999999999999999", -1}, {"+5", -1}, {"1.5", -1}, {"", -1}, {"\t", -1},
        {"Wed, 21 Oct 2015 07:28:00 GMT", -1}, {"1 2", -1}, {"-1", -1},
    };
    // The -1 passed here is the fallback, returned for text that is not accepted.
    for (const auto& [in, ms] : cases) EXPECT_EQ(http_retry_after_ms_from_text(in, -1), ms) << in;
}

TEST(StatusReason, KnownAndUnknownCodes) {
    EXPECT_EQ(http_status_reason(418), "I'm a teapot");
    EXPECT_EQ(http_status_reason(413), "Content Too Large");
    EXPECT_EQ(http_status_reason(422), "Unprocessable Content");
    EXPECT_EQ(http_status_reason(100), "Continue");
    EXPECT_EQ(http_status_reason(511), "Network Authentication Required");
    // Codes without a known phrase give an empty string, even inside a familiar range such as 420
    // or 509.
    for (int code : {0, 99, 306, 420, 509, 512, 599, 999, -1}) EXPECT_EQ(http_status_reason(code), "") << code;
}

}  // namespace
