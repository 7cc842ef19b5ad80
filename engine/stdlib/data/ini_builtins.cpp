// ini_parse and ini_stringify: top-level keys plus one level of sections.
// Every parsed value is a string; the writer quotes whatever would not read
// back as written.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "base/quoted_text.h"
#include "stdlib/core/named_entry.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The C locale's isspace, without a locale lookup per byte.
constexpr bool is_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Returns a view into the caller's text, not a copy, so that text must outlive the result. Inner
// spaces stay, and a text of spaces alone gives an empty view.
std::string_view trim(std::string_view s) noexcept {
    std::size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// physical_line is the line within the INI text and goes into the message; line is the script line
// handed to JitThrow.
[[noreturn]] void fail_at(const char* self, const char* what, std::size_t physical_line, int line) {
    throw JitThrow(std::string(self) + "(): " + what + " at line " + std::to_string(physical_line), line);
}

// The value text of an assignment: quotes at both ends are removed and
// backslash escapes read inside them; anything else is literal.
std::string read_value(const char* self, std::string_view value, int line) {
    const std::size_t n = value.size();
    // The length test comes first, so an empty value is never indexed and a lone quote stays
    // literal. A value that opens with one kind of quote and ends with another keeps both.
    if (n < 2 || (value[0] != '"' && value[0] != '\'') || value[n - 1] != value[0]) return std::string(value);
    std::string_view body = value.substr(1, n - 2);
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // A backslash before n, r or t gives the control character; before anything else it gives
        // that character, so \" yields a plain quote. As the last character of the body it has
        // nothing to escape and is kept.
        if (c == '\\' && i + 1 < body.size()) {
            const char e = body[++i];
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        } else if (c == '\r' || c == '\n') {
            // b_ini_parse has already split the text at '\n', so with that caller it is a '\r' in
            // the middle of a line that ends up here.
            throw JitThrow(std::string(self) + "(): quoted values must stay on one line", line);
        } else {
            out += c;
        }
    }
    return out;
}

Value b_ini_parse(const char* self, const Value* args, int, int line) {
    const std::string& text = need_str_ref(self, args[0], 0, line);
    GCDict* root = GC::allocate<GCDict>();
    // Assignments go to the root until the first section header. No header leads back to it, so
    // top-level keys can only stand above the first section.
    GCDict* section = root;
    std::string_view rest = text;
    std::size_t number = 0;
    while (!rest.empty()) {
        // Counted before blank and comment lines are skipped, so the numbers in errors match the
        // text as the user sees it, starting at 1.
        ++number;
        const std::size_t nl = rest.find('\n');
        std::string_view raw = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string_view s = trim(raw);
        // A comment is recognised only at the start of a line: "a = 1 # x" stores "1 # x".
        if (s.empty() || s[0] == '#' || s[0] == ';') continue;

        // The closing bracket must be the last character. "[a] ; note" is therefore no header and
        // falls through to the assignment rules, where it throws for lack of a separator.
        if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
            const std::string name(trim(s.substr(1, s.size() - 2)));
            if (name.empty()) fail_at(self, "empty section name", number, line);
            auto it = root->entries.find(name);
            if (it == root->entries.end()) {
                GCDict* fresh = GC::allocate<GCDict>();
                root->entries.emplace(name, Value::object(fresh));
                section = fresh;
            } else if (it->second.is_dict()) {
                // A repeated header reopens the earlier dict, so its keys are merged into that
                // section.
                section = it->second.as_dict();
            } else {
                // Reached when a top-level key already has the name, as with "a=1" followed by
                // "[a]".
                throw JitThrow(std::string(self) + "(): section conflicts with scalar key '" + name + "'", line);
            }
            continue;
        }

        // The first '=' or ':' splits the line and later ones belong to the value: "t: 10:30"
        // gives key "t" and value "10:30". An empty value is allowed, an empty key is not.
        const std::size_t sep = s.find_first_of("=:");
        if (sep == std::string_view::npos) fail_at(self, "expected key=value", number, line);
        const std::string_view key = trim(s.substr(0, sep));
        if (key.empty()) fail_at(self, "empty key", number, line);
        // Trimming comes before the quotes are removed, so spaces inside quotes survive while
        // those outside are dropped.
        Value value = Value::string(read_value(self, trim(s.substr(sep + 1)), line));
        // The last assignment of a key within a section wins.
        section->entries.insert_or_assign(std::string(key), value);
    }
    return Value::object(root);
}

// Keys and section names must read back as one token of a line.
bool valid_name(std::string_view name) noexcept {
    // The parser would cut a key at '=' or ':' and throws on an empty name, so the writer refuses
    // these instead of quoting them; names have no quoted form here.
    return !name.empty() && name.find_first_of(":=[]\r\n") == std::string_view::npos;
}

bool needs_quotes(std::string_view text) noexcept {
    // The empty test must stay first, because front() and back() need at least one character.
    // Outer spaces call for quotes because the parser trims bare values.
    return text.empty() || is_space(text.front()) || is_space(text.back()) ||
           text.find_first_of("#;=[]\r\n") != std::string_view::npos;
}

void append_value(std::string& out, const Value& v, std::string& scratch) {
    // Nil has no form of its own in the text and reads back as an empty string.
    if (v.is_nil()) {
        out += "\"\"";
        return;
    }
    std::string_view text;
    if (v.is_str()) {
        text = v.as_string()->str;
    } else {
        // text becomes a view of scratch, so it is good only until the next entry clears the
        // buffer. The caller passes one scratch for all entries to reuse its storage.
        scratch.clear();
        v.append_to(scratch);
        text = scratch;
    }
    if (!needs_quotes(text)) {
        out.append(text);
        return;
    }
    append_quoted_text(out, text);
}

using Entry = std::pair<const std::string, Value>;

// The entries of dict whose values are (or are not) dicts, sorted by key bytes.
std::vector<const Entry*> sorted_entries(const GCDict& dict, bool sections) {
    std::vector<const Entry*> out;
    // Entry has to match the element type of entries exactly. With any other type e would be a
    // converted temporary and the stored pointer would dangle. The dict must also stay unchanged
    // while the result is in use.
    for (const Entry& e : dict.entries) {
        if (e.second.is_dict() == sections) out.push_back(&e);
    }
    std::sort(out.begin(), out.end(), [](const Entry* a, const Entry* b) { return a->first < b->first; });
    return out;
}

void ini_append_assignments(const char* self, std::string& out, const GCDict& dict, int line) {
    std::string scratch;
    for (const Entry* e : sorted_entries(dict, false)) {
        if (!valid_name(e->first)) throw JitThrow(std::string(self) + "(): invalid key '" + e->first + "'", line);
        // The line break goes before an entry instead of after it, so the text starts without a
        // blank line and ends without a break.
        if (!out.empty()) out += '\n';
        out += e->first;
        out += '=';
        append_value(out, e->second, scratch);
    }
}

Value b_ini_stringify(const char* self, const Value* args, int, int line) {
    if (!args[0].is_dict()) throw JitThrow(std::string(self) + "(): arg 1 must be a dict", line);
    const GCDict& root = *args[0].as_dict();
    std::string out;
    // Top-level keys must be written before any section, because the parser would read them as
    // part of the section above them. A root with b as "1" and a section s with k as "x" gives
    // "b=1", a blank line, "[s]" and "k=x".
    ini_append_assignments(self, out, root, line);
    for (const Entry* e : sorted_entries(root, true)) {
        if (!valid_name(e->first)) throw JitThrow(std::string(self) + "(): invalid section '" + e->first + "'", line);
        if (!out.empty()) out += "\n\n";
        out += '[';
        out += e->first;
        out += ']';
        // out already ends with the header here, so the first assignment starts on a line of its
        // own.
        ini_append_assignments(self, out, *e->second.as_dict(), line);
    }
    return Value::string(std::move(out));
}

constexpr BuiltinEntry kEntries[] = {
    named<"ini_parse", b_ini_parse, 1, 1>("ini_parse(text)",
        "Parses INI text into a dictionary of sections and keys."),
    named<"ini_stringify", b_ini_stringify, 1, 1>("ini_stringify(value)",
        "Serializes a dictionary of sections and keys as INI text."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> ini_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
