/*
 * Reads http and https URLs into one normal form, so that two spellings of the same target compare
 * equal field by field. url_target_parse does the work in stages (byte check, scheme, authority,
 * path, query), and a refusal at any stage gives no result. url_target_resolve joins a reference
 * to its base as text and sends it through the same parser, so a resolved URL meets the same
 * rules. url_prefix_covers also parses its prefix before comparing. No state is kept between
 * calls.
 */
#include "stdlib/web/url_target.h"

#include <charconv>

namespace ZevoStd {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_unreserved(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// Returns -1 for anything that is not a hex digit; valid_ipv6 also uses it as a plain digit test.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes no part of a URL may hold as written: controls, the blank, DEL and
// the backslash, which some readers take for '/'.
bool forbidden_byte(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '\\'; }

// Escapes decoded where they stand for unreserved bytes, the others in
// upper-case hex, bytes above 0x7E escaped. Nothing for a bad escape, or,
// in a path, for an escaped '/' or '\' (a server that decodes them would
// see segments the check did not).
std::optional<std::string> normalise_escapes(std::string_view text, bool path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // Two bytes must follow the '%': "%4" is refused and "%41" becomes "A".
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            const char byte = static_cast<char>(hi * 16 + lo);
            if (path && (byte == '/' || byte == '\\')) return std::nullopt;
            // Decoding happens once. "%2541" stays as it is, because the decoded '%' is not
            // unreserved and the "41" after it is copied as text. Normalised text therefore passes
            // through again unchanged, which url_target_resolve needs when it parses a base's
            // fields a second time.
            if (is_unreserved(byte)) {
                out += byte;
            } else {
                out += '%';
                out += kHex[hi];
                out += kHex[lo];
            }
            i += 2;
        } else if (c > 0x7E) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The path without "." and ".." segments, as reference resolution removes
// them; ".." never climbs above the root.
std::string remove_dot_segments(std::string_view in) {
    // Moves whole segments from in to out and drops the last one for each "..": "/a/b/../c" first
    // fills out with "/a/b", is cut back to "/a", and ends as "/a/c".
    std::string out;
    while (!in.empty()) {
        if (in.compare(0, 3, "../") == 0) {
            in.remove_prefix(3);
        } else if (in.compare(0, 2, "./") == 0) {
            in.remove_prefix(2);
        } else if (in.compare(0, 3, "/./") == 0) {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.compare(0, 4, "/../") == 0 || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            // With nothing left in out there is no slash to find, and out stays empty; this is
            // what stops ".." at the root.
            const std::size_t slash = out.rfind('/');
            out.resize(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // The search starts at 1 so that the leading slash goes with its segment. Each turn
            // then consumes at least one byte, so the loop ends, and empty segments as in "//a"
            // are kept.
            const std::size_t next = in.find('/', 1);
            const std::string_view segment = in.substr(0, next);
            out.append(segment);
            in.remove_prefix(segment.size());
        }
    }
    return out;
}

bool valid_host_name(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '.' && c != '_') return false;
    }
    return true;
}

// Checks the characters only, not the grouping. The '.' admits an IPv4 tail, and a '%' zone is
// refused.
bool valid_ipv6(std::string_view inner) {
    if (inner.empty()) return false;
    for (char c : inner) {
        if (hex_value(c) < 0 && c != ':' && c != '.') return false;
    }
    return true;
}

// Reads the authority into t; false when it reads more than one way.
bool parse_authority(std::string_view authority, UrlTarget& t) {
    const std::size_t at = authority.find('@');
    if (at != std::string_view::npos) {
        if (authority.find('@', at + 1) != std::string_view::npos) return false;
        // Recorded apart from the text because "@host" has user information that is empty. The
        // text itself is not normalised and is later compared byte for byte.
        t.has_userinfo = true;
        t.userinfo = std::string(authority.substr(0, at));
        authority.remove_prefix(at + 1);
    }
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || !valid_ipv6(authority.substr(1, close - 1))) return false;
        t.host = std::string(authority.substr(0, close + 1));
        authority.remove_prefix(close + 1);
        if (!authority.empty()) {
            // After the closing bracket only a port may follow.
            if (authority.front() != ':') return false;
            port = authority.substr(1);
        }
    } else {
        // Splits at the first colon. With a second one, as in "a:1:80", the port text is "1:80",
        // and the number check below refuses it.
        const std::size_t colon = authority.find(':');
        t.host = std::string(authority.substr(0, colon));
        if (!valid_host_name(t.host)) return false;
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    for (char& c : t.host) c = lower(c);
    t.port = t.scheme == "https" ? 443 : 80;
    if (!port.empty()) {
        // Five digits at most keep the value well inside an int; the end test then refuses
        // trailing characters.
        if (port.size() > 5) return false;
        int value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) return false;
        t.port = value;
    }
    return true;
}

// "http://" or "https://" and what follows; nothing for another scheme.
std::optional<UrlTarget> parse_scheme(std::string_view& url) {
    // On success url is advanced past "://", so the caller goes on with the authority.
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos) return std::nullopt;
    UrlTarget t;
    for (char c : url.substr(0, sep)) t.scheme += lower(c);
    if (t.scheme != "http" && t.scheme != "https") return std::nullopt;
    url.remove_prefix(sep + 3);
    return t;
}

}  // namespace

std::optional<UrlTarget> url_target_parse(std::string_view url) {
    // Covers the whole text, fragment included, so the later stages need not look for these bytes.
    for (char c : url) {
        if (forbidden_byte(static_cast<unsigned char>(c))) return std::nullopt;
    }
    std::optional<UrlTarget> t = parse_scheme(url);
    if (!t) return std::nullopt;
    url = url.substr(0, url.find('#'));  // the fragment is never sent
    const std::size_t end = url.find_first_of("/?");
    if (!parse_authority(url.substr(0, end), *t)) return std::nullopt;
    url.remove_prefix(end == std::string_view::npos ? url.size() : end);
    const std::size_t q = url.find('?');
    const std::string_view raw_path = url.substr(0, q);
    t->has_path = !raw_path.empty();
    const std::optional<std::string> path = normalise_escapes(raw_path, true);
    if (!path) return std::nullopt;
    // Escapes must be decoded before dot segments are removed: "/a/%2e%2e/b" becomes "/a/../b" and
    // then "/b". In the other order the ".." would remain in the result.
    t->path = path->empty() ? std::string("/") : remove_dot_segments(*path);
    if (t->path.empty() || t->path.front() != '/') t->path.insert(t->path.begin(), '/');
    if (q != std::string_view::npos) {
        const std::optional<std::string> query = normalise_escapes(url.substr(q + 1), false);
        if (!query) return std::nullopt;
        // True for a bare trailing '?' too, so url_target_text writes it back.
        t->has_query = true;
        t->query = *query;
    }
    return t;
}

std::string url_target_text(const UrlTarget& t) {
    std::string out = t.scheme + "://";
    if (t.has_userinfo) out.append(t.userinfo).append("@");
    out += t.host;
    if (t.port != (t.scheme == "https" ? 443 : 80)) out.append(":").append(std::to_string(t.port));
    out += t.path;
    if (t.has_query) out.append("?").append(t.query);
    return out;
}

std::optional<UrlTarget> url_target_resolve(const UrlTarget& base, std::string_view ref) {
    ref = ref.substr(0, ref.find('#'));
    // A reference with a scheme of its own stands alone.
    std::size_t i = 0;
    // Measures a possible scheme: a letter, then letters, digits, '+', '-' or '.'. It counts as
    // one only if a colon follows directly. "mailto:x" then goes to the parser, which refuses it.
    while (i < ref.size() && (is_alpha(ref[i]) || (i > 0 && (is_digit(ref[i]) || ref[i] == '+' || ref[i] == '-' ||
                                                              ref[i] == '.')))) {
        ++i;
    }
    if (i > 0 && i < ref.size() && ref[i] == ':') return url_target_parse(ref);
    if (ref.compare(0, 2, "//") == 0) return url_target_parse(base.scheme + ":" + std::string(ref));

    std::string origin = base.scheme + "://";
    if (base.has_userinfo) origin.append(base.userinfo).append("@");
    origin.append(base.host).append(":").append(std::to_string(base.port));
    const std::size_t q = ref.find('?');
    const std::string_view ref_path = ref.substr(0, q);
    std::string path;
    // An empty path keeps the base's path, and a leading '/' replaces it. Otherwise the reference
    // follows the base's last slash: "/a/b" with "../c" gives "/a/../c", which the parser reduces
    // to "/c".
    if (ref_path.empty()) {
        path = base.path;
    } else if (ref_path.front() == '/') {
        path = std::string(ref_path);
    } else {
        path = base.path.substr(0, base.path.rfind('/') + 1) + std::string(ref_path);
    }
    std::string text = origin + path;
    if (q != std::string_view::npos) {
        text.append(ref.substr(q));
    } else if (ref_path.empty() && base.has_query) {
        text.append("?").append(base.query);
    }
    return url_target_parse(text);
}

bool url_same_origin(const UrlTarget& a, const UrlTarget& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

bool url_prefix_covers(std::string_view prefix, const UrlTarget& url) {
    if (prefix == "http://" || prefix == "https://") {
        return !url.has_userinfo && url.scheme == prefix.substr(0, prefix.size() - 3);
    }
    const std::optional<UrlTarget> p = url_target_parse(prefix);
    if (!p || !url_same_origin(*p, url)) return false;
    if (p->has_userinfo != url.has_userinfo || p->userinfo != url.userinfo) return false;
    if (!p->has_path && !p->has_query) return true;
    if (p->has_query) return url.path == p->path && url.has_query && url.query.compare(0, p->query.size(), p->query) == 0;
    // Compares bytes, not segments: "/api" covers "/api/x" and "/apix", while "/api/" covers only
    // the first.
    return url.path.compare(0, p->path.size(), p->path) == 0;
}

}  // namespace ZevoStd
