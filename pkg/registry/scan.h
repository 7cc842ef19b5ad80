#pragma once
// Scanners for the flat records that registry files and answers hold. Each
// finds exactly the matches of its regular expression (leftmost first, the
// backtracking order included, \s the six ASCII white-space bytes, '.' any
// byte but LF and CR), in one forward pass without recursion, so a text of
// many megabytes costs neither stack nor rescans.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

struct FlatMember {
    std::string_view key;   // as written, escapes included
    std::string_view body;  // between the braces
    std::size_t begin = 0;  // where the match starts (the key's opening quote)
    std::size_t end = 0;    // just past the closing brace
};

// The first match of "KEY"\s*:\s*\{([^{}]*)\}, KEY taken as plain bytes.
bool find_flat_member(std::string_view text, std::string_view key, FlatMember& out);

// What an object's body may hold: no brace at all ([^{}]*), or braces
// inside its JSON strings only (the records the package manager writes,
// whose free-text values may hold braces).
enum class FlatBody { no_braces, braces_in_strings };

// Every match, left to right and without overlap, of
// "((?:\\.|[^"])*)"\s*:\s*\{([^{}]*)\}: each member whose value is an object
// holding no brace; with braces_in_strings the body is instead read as
// JSON text whose strings may hold braces.
std::vector<FlatMember> keyed_flat_members(std::string_view text, FlatBody rule = FlatBody::no_braces);

// The bodies of every match, left to right and without overlap, of
// \{([^{}]*)\}: each object holding no brace.
std::vector<std::string_view> brace_free_objects(std::string_view text);

struct BundleEntry {
    std::string_view path;     // as written, escapes included
    std::string_view content;  // as written, escapes included
};

// Every match, left to right and without overlap, of
// \{"path":"((?:\\.|[^"])*)","content":"((?:\\.|[^"])*)"\}: the file entries
// of a package bundle, in the exact compact form its writer uses.
std::vector<BundleEntry> bundle_entries(std::string_view text);

// The same matches over a text that arrives in pieces, so a bundle is read
// without being held whole: only the entry being matched is kept. Each
// entry goes to `sink` once no later text can change it, as views valid
// during that call only; a false from `sink` stops the stream.
class BundleEntryStream {
public:
    using Sink = std::function<bool(const BundleEntry&)>;
    // An open entry is tried again once the text grew by a quarter or by
    // `retry_step`, whichever is more (tests try at every piece with 0).
    explicit BundleEntryStream(Sink sink, std::size_t retry_step = std::size_t{1} << 20);
    // False once the sink stopped the stream.
    bool feed(std::string_view piece);
    // The end of the text: the entries still open are decided.
    bool finish();

private:
    void scan(bool complete);

    Sink sink_;
    std::size_t retry_step_;
    std::string buffer_;
    std::size_t at_ = 0;         // where matching goes on in buffer_
    bool positioned_ = false;    // at_ holds an entry's opening
    std::size_t retry_at_ = 0;   // the buffer size worth trying again at
    bool stopped_ = false;
};

}  // namespace ZevoPkg
