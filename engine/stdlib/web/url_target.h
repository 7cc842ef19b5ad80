#pragma once
// An http or https URL read the way a request uses it, for checks that must
// judge what is fetched rather than how it is written: scheme and host
// lower-cased, the port made explicit, the fragment dropped, the path with
// its dot segments removed and percent-escapes normalised (escapes of
// letters, digits and - . _ ~ decoded, every other escape in upper-case
// hex, bytes above 0x7E escaped). Anything a reader could take two ways is
// refused rather than guessed: control bytes, blanks, backslashes, a second
// '@', a bad escape, an escaped '/' or '\' in the path, a host that is not
// plain letters, digits, '-', '.', '_' or a bracketed IPv6 address.

#include <optional>
#include <string>
#include <string_view>

namespace ZevoStd {

struct UrlTarget {
    std::string scheme;  // "http" or "https"
    bool has_userinfo = false;
    std::string userinfo;  // as written
    std::string host;      // lower case; IPv6 with its brackets
    int port = 0;          // explicit or the scheme's default
    bool has_path = false;   // the text had a path (a prefix without one covers every path)
    std::string path;        // normalised, starting with '/'
    bool has_query = false;
    std::string query;  // normalised, without the '?'
};

// Nothing when the text is no http(s) URL that reads one way only. A bare
// "scheme://" is no URL either (see url_prefix_covers).
std::optional<UrlTarget> url_target_parse(std::string_view url);

// The URL text of a target: what a request is sent to.
std::string url_target_text(const UrlTarget& target);

// The absolute URL a reference (a Location header) names from base, per
// the reference resolution of URLs; nothing when the result does not parse.
std::optional<UrlTarget> url_target_resolve(const UrlTarget& base, std::string_view reference);

// True when the URL lies within the prefix: same scheme, host and port, the
// same userinfo (a URL with userinfo needs a prefix that names it), and the
// prefix's path a byte prefix of the URL's (or, for a prefix with a query,
// the same path and the prefix's query a byte prefix of the URL's). A
// prefix that is only "http://" or "https://" covers every URL of that
// scheme without userinfo; a prefix that does not parse covers nothing.
bool url_prefix_covers(std::string_view prefix, const UrlTarget& url);

// The same origin: scheme, host and port.
bool url_same_origin(const UrlTarget& a, const UrlTarget& b);

}  // namespace ZevoStd
