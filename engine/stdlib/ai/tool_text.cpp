/*
 * Picks single entries out of a tool spec or policy and shapes them into text for the audit log,
 * for the person approving a call, or for JSON. target_field chooses the entry and string_field
 * fetches it; then tool_redact_newlines makes a short one-line form, or tool_display_text an uncut
 * form with hidden bytes escaped. A missing or non-string entry ends as empty text, not as an
 * error. The request id counter is the one piece of state kept between calls, and a mutex guards
 * it.
 */
#include "stdlib/ai/tool_text.h"

#include <chrono>
#include <cstdint>
#include <mutex>

#include "base/utf8_sequence.h"
#include "stdlib/ai/tool_spec.h"
#include "stdlib/data/json_io.h"
#include "stdlib/host/env_text.h"
#include "stdlib/web/http_headers.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr std::size_t kRedactedMax = 160;

// The string entry under key, or null.
const std::string* string_field(const GCDict* spec, const char* key) {
    // The result points into the string object the dictionary holds, so use it before that entry
    // can change or be freed. An absent key and a value of another type both give null.
    const Value* v = tool_dict_find(spec, key);
    return v && v->is_str() ? &v->as_string()->str : nullptr;
}

// The field an approver is shown: "command" for the shell, "url" for the
// HTTP tools, and for anything else the url when it is a string.
const char* target_field(const GCDict* spec) {
    const std::string name = tool_spec_name(spec);
    if (name == "shell") return "command";
    if (name == "http_get" || name == "http_request") return "url";
    return string_field(spec, "url") ? "url" : "command";
}

// Writes four characters for a byte, high digit first: 0x1B becomes \x1b. The parameter is
// unsigned because a negative char would shift to a negative index into kHex.
void append_hex_byte(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

}  // namespace

namespace {

// Format characters that change how the text around them is ordered or
// joined without showing themselves: bidirectional marks, embeddings,
// overrides and isolates, zero-width characters, the byte-order mark and
// the line and paragraph separators.
bool invisible_format_char(const unsigned char* p, std::size_t n) {
    // Expects a sequence whose length utf8_sequence_length has already found. E2 80 AE gives
    // 0x2000 + 0 + 0x2E = U+202E, which the 0x2028..0x202E range catches. Lengths 1 and 4 leave cp
    // at 0, which matches nothing.
    std::uint32_t cp = 0;
    if (n == 2) cp = (static_cast<std::uint32_t>(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    if (n == 3) cp = (static_cast<std::uint32_t>(p[0] & 0x0F) << 12) | (static_cast<std::uint32_t>(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    return cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

}  // namespace

std::string tool_display_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const std::size_t n = utf8_sequence_length(p, end);
        // U+0080..U+009F are valid two-byte sequences, C2 80 to C2 9F, so the single-byte control
        // test below would miss them.
        const bool c1 = n == 2 && p[0] == 0xC2 && p[1] < 0xA0;
        // This test must come first: these three bytes are also below 0x20 and would otherwise be
        // escaped.
        if (n == 1 && (*p == '\t' || *p == '\n' || *p == '\r')) {
            out += ' ';
        } else if (n == 0 || (n == 1 && (*p < 0x20 || *p == 0x7F))) {
            append_hex_byte(out, *p);
        } else if (c1 || invisible_format_char(p, n)) {
            for (std::size_t i = 0; i < n; ++i) append_hex_byte(out, p[i]);
        } else {
            out.append(reinterpret_cast<const char*>(p), n);
        }
        // Length 0 marks a byte that starts no valid sequence. Stepping over just that byte keeps
        // the loop moving and lets the next byte be judged afresh.
        p += n == 0 ? 1 : n;
    }
    return out;
}

void tool_json_escape_append(std::string& out, std::string_view text) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    const auto* run = begin;
    for (const auto* p = begin; p < end;) {
        const std::size_t n = utf8_sequence_length(p, end);
        if (n != 0) {
            p += n;
            continue;
        }
        json_escape_append(out, std::string_view(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)));
        // Added directly, since passing it through json_escape_append would escape its backslash
        // too.
        out += "\\ufffd";
        run = ++p;
    }
    json_escape_append(out, std::string_view(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run)));
}

bool tool_refuse(std::string* out, std::string text) {
    if (out) *out = std::move(text);
    return false;
}

std::string tool_redact_newlines(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    // Exactly 160 bytes stay whole; 161 are cut to 157 and the dots bring them back to 160.
    if (text.size() > kRedactedMax) {
        text.resize(kRedactedMax - 3);
        text += "...";
    }
    return text;
}

std::string tool_trim_ascii(std::string text) { return env_trim_ascii(std::move(text)); }

std::string tool_lower_ascii(std::string text) {
    for (char& c : text) c = http_ascii_lower(c);
    return text;
}

// Uses the same field choice as tool_approval_shown_target, so the log and the prompt speak of the
// same entry and differ only in how it is shaped.
std::string tool_approval_target(const GCDict* spec) {
    const std::string* text = string_field(spec, target_field(spec));
    return text ? tool_redact_newlines(*text) : std::string();
}

std::string tool_approval_shown_target(const GCDict* spec) {
    const std::string* text = string_field(spec, target_field(spec));
    return text ? tool_display_text(*text) : std::string();
}

std::string tool_approval_summary(const GCDict* spec) {
    const std::string name = tool_spec_name(spec);
    const char* field;
    if (name == "shell" || name == "http_get" || name == "http_request") {
        field = target_field(spec);
    } else {
        // For an unknown tool the presence of "url" decides, whatever its type; a url that is no
        // string leaves nothing after the "=".
        field = tool_dict_find(spec, "url") ? "url" : "command";
    }
    std::string out = name + " " + field + "=";
    if (const std::string* text = string_field(spec, field)) out += tool_display_text(*text);
    return out;
}

// The clock alone could repeat, for two calls within one tick or after it is set back, so the
// counter keeps ids distinct within the process. The time is read outside the lock, so with
// several threads a higher n may carry an earlier time.
std::string tool_approval_request_id() {
    static std::mutex mutex;
    static std::uint64_t counter = 0;
    std::uint64_t n;
    {
        std::lock_guard<std::mutex> lock(mutex);
        n = ++counter;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    return "zevo-tool-" + std::to_string(nanos) + "-" + std::to_string(n);
}

std::string tool_policy_message(const GCDict* policy) {
    const std::string* text = policy ? string_field(policy, "approval_message") : nullptr;
    return text ? tool_redact_newlines(*text) : std::string();
}

// The message is cut before it is escaped, so a character split at byte 157 shows its leftover
// bytes as \xNN, and the shown text can exceed 160 bytes.
std::string tool_policy_shown_message(const GCDict* policy) { return tool_display_text(tool_policy_message(policy)); }

bool tool_policy_has_token(const GCDict* policy) { return policy && tool_dict_find(policy, "approval_token"); }

}  // namespace ZevoStd
