// plugin_load_manifest and the policy file that can lock loading to
// approved manifests.

#include "stdlib/host/plugin_manifest.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/path_text.h"
#include "base/sha256.h"
#include "platform/file_io.h"
#include "platform/regular_file_reader.h"
#include "stdlib/core/checkers.h"
#include "stdlib/data/json_io.h"
#include "stdlib/host/plugin_registry.h"
#include "stdlib/host/text_file.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace fs = std::filesystem;

namespace {

// Runs plugin_load_manifest and the lock that ZEVO_PLUGIN_POLICY can put on it. The first policy
// question captures the lock, the root folder, the policy text and the listed manifests into one
// static snapshot, and later questions are answered from that, so the capture has to come before
// any script can alter those inputs. A manifest load first asks for the policy's verdict, then
// parses the manifest, narrows its exports, capabilities and limits by the policy, and hands the
// result to plugin_load_checked. The ffi_call path uses the same snapshot to find a library's
// pinned digest. Refusals leave as JitThrow carrying the script line.
constexpr const char* kPolicyFile = "zevo.plugins.json";

// The prefix is fixed, so code here that also serves ffi_call throws its own JitThrow instead of
// calling this.
[[noreturn]] void fail(std::string_view message, int line) {
    throw JitThrow("plugin_load_manifest(): " + std::string(message), line);
}

// The policy file's bytes; empty when it cannot be read (then it parses as
// no document, which every check refuses).
std::string read_policy_text(const std::string& path) {
    std::string text;
    const auto sink = [](void* context, const char* data, std::size_t size) {
        static_cast<std::string*>(context)->append(data, size);
    };
    // A read that fails part way may already have appended chunks; clearing them keeps a truncated
    // policy from being parsed as if it were whole.
    if (!zevo_read_file_chunks(path, sink, &text)) text.clear();
    return text;
}

// Null means the key is absent; a value of the wrong type still gives a pointer, which lets
// callers treat the two cases differently. The pointer refers to the dictionary's own entry and is
// not a copy.
const Value* find_key(const GCDict* dict, const char* key) {
    const auto it = dict->entries.find(key);
    return it == dict->entries.end() ? nullptr : &it->second;
}

// Works on the text alone, without touching the disk or resolving links: "./plugins/../a.json"
// becomes "a.json". Both sides of a manifest comparison must be in this form.
std::string lexical_generic(const std::string& path_text) {
    return fs_path_to_generic_utf8(fs_path_from_utf8(path_text).lexically_normal());
}

// Far above any manifest; a listed FIFO or device never stalls start-up.
constexpr std::uintmax_t kMaxManifestBytes = 16u << 20;

// A manifest the policy lists, as it was read at start-up.
struct ManifestSnapshot {
    std::string ref;                  // the entry's normal form
    fs::path file;                    // where it was read, below the root
    std::optional<std::string> text;  // nothing: it could not be read then
};

// The lock, the policy file and every manifest it lists as they were when
// the engine started: a script that rewrites zevo.plugins.json or a listed
// manifest, changes the variable or changes folder during its run cannot
// widen what it may load.
struct PolicySnapshot {
    // When this is false the capture stops at once and the other fields keep their defaults, so
    // they mean something only under the lock.
    bool locked = false;
    bool root_known = false;
    bool present = false;
    fs::path root;
    std::string text;
    std::vector<ManifestSnapshot> manifests;
};

// Collects what it can and never throws for a malformed policy; the refusals are left to the load,
// which has a script line and a builtin name to report.
std::vector<ManifestSnapshot> capture_manifests(const fs::path& root, const std::string& policy_text) {
    std::vector<ManifestSnapshot> out;
    Value doc;
    try {
        JsonParser parser{&policy_text, 0, 0};
        doc = parser.parse_document();
    } catch (const JitThrow&) {
        return out;  // every locked load refuses the document later
    }
    const Value* list = doc.is_dict() ? find_key(doc.as_dict(), "manifests") : nullptr;
    if (!list || !list->is_arr()) return out;
    for (const Value& entry : list->as_array()->elements) {
        // A non-string entry is passed over here, but plugin_enforce_runtime_manifest_policy
        // throws if it reaches one before finding its match.
        if (!entry.is_str()) continue;
        ManifestSnapshot m;
        m.ref = lexical_generic(entry.as_string()->str);
        // Joining with an absolute entry discards root, so "/opt/m.json" is read from exactly
        // there, while "plugins/m.json" is read below the root.
        m.file = root / fs_path_from_utf8(entry.as_string()->str);
        std::string text;
        // The entry is kept even when the read fails, with text left unset. A load can then tell a
        // listed but unreadable manifest from one that is not listed.
        if (zevo_read_small_file(fs_path_to_utf8(m.file), kMaxManifestBytes, text)) m.text = std::move(text);
        out.push_back(std::move(m));
    }
    return out;
}

PolicySnapshot capture_policy() {
    PolicySnapshot s;
    s.locked = plugin_manifest_policy_required();
    if (!s.locked) return s;
    std::error_code ec;
    // Stored once because the process may change folder later, and both the listed manifests and
    // the script's paths must be measured from the same root.
    s.root = fs::current_path(ec);
    s.root_known = !ec;
    if (!s.root_known) return s;
    const fs::path file = s.root / kPolicyFile;
    // Looks at the link itself and not its target, so a dangling link counts as present; its text
    // then stays empty.
    s.present = fs::exists(fs::symlink_status(file, ec));
    if (s.present) s.text = read_policy_text(fs_path_to_utf8(file));
    if (s.present) s.manifests = capture_manifests(s.root, s.text);
    return s;
}

// The optional separates "not captured yet" from "captured with the lock off"; a bare
// PolicySnapshot would look the same in both cases.
std::optional<PolicySnapshot>& policy_storage() {
    static std::optional<PolicySnapshot> snapshot;
    return snapshot;
}

const PolicySnapshot& policy_snapshot() {
    std::optional<PolicySnapshot>& snapshot = policy_storage();
    if (!snapshot) snapshot = capture_policy();
    return *snapshot;
}

GCDict* parse_json_object(const std::string& text, int line, const char* root_message) {
    JsonParser parser{&text, 0, line};
    const Value root = parser.parse_document();
    if (!root.is_dict()) fail(root_message, line);
    return root.as_dict();
}

// Absent and mistyped fields give the same message. An empty string is accepted, and
// plugin_load_checked makes no comparison for an expected value that is empty.
std::string plugin_manifest_string(const GCDict* manifest, const char* key, int line) {
    const Value* v = find_key(manifest, key);
    if (!v || !v->is_str()) fail(std::string("manifest field '") + key + "' must be a string", line);
    return v->as_string()->str;
}

// Every item a string, else item_message.
PluginNameSet string_items(const GCArray* list, const char* item_message, int line) {
    PluginNameSet out;
    for (const Value& item : list->elements) {
        if (!item.is_str()) fail(item_message, line);
        out.insert(item.as_string()->str);
    }
    return out;
}

// An unknown word stops the load instead of being dropped, so a misspelt capability is reported by
// name.
PluginNameSet capability_items(const GCArray* list, const char* item_message, const char* unknown_prefix,
                               int line) {
    PluginNameSet out = string_items(list, item_message, line);
    for (const std::string& word : out)
        if (!plugin_capability_known(word)) fail(unknown_prefix + word, line);
    return out;
}

PluginNameSet plugin_manifest_host_capabilities(const GCDict* manifest, int line) {
    const Value* v = find_key(manifest, "host_capabilities");
    // An absent field asks for every capability, whereas an empty array asks for none.
    if (!v) return plugin_all_capabilities();
    if (!v->is_arr()) fail("host_capabilities must be an array", line);
    return capability_items(v->as_array(), "every host_capabilities item must be a string",
                            "unsupported host capability: ", line);
}

PluginNameSet plugin_policy_host_capabilities(const GCDict* policy, int line, bool& present) {
    const Value* v = find_key(policy, "host_capabilities");
    // Lets the caller tell an absent list, which narrows nothing, from an empty one, which removes
    // every capability. The returned set is empty in both cases.
    present = v != nullptr;
    if (!v) return {};
    if (!v->is_arr()) fail("zevo.plugins.json host_capabilities must be an array", line);
    return capability_items(v->as_array(), "every zevo.plugins.json host_capabilities item must be a string",
                            "unsupported zevo.plugins.json host capability: ", line);
}

PluginNameSet manifest_exports(const GCDict* manifest, int line) {
    const Value* v = find_key(manifest, "exports");
    // The second spelling is tried only when "exports" is absent; an "exports" of the wrong type
    // is an error even if "allowed_exports" is valid. The policy reader prefers the two names in
    // the opposite order.
    if (!v) v = find_key(manifest, "allowed_exports");
    if (!v || !v->is_arr()) fail("manifest field 'exports' must be an array", line);
    PluginNameSet out = string_items(v->as_array(), "every export allow-list item must be a string", line);
    // plugin_load_checked marks a plugin as governed by its manifest only when the allow-list is
    // non-empty, so an empty list must not get that far.
    if (out.empty()) fail("exports allow-list cannot be empty", line);
    return out;
}

PluginNameSet policy_allowed_exports(const GCDict* policy, int line) {
    const Value* v = find_key(policy, "allowed_exports");
    if (!v) v = find_key(policy, "exports");
    if (!v) return {};
    if (!v->is_arr()) fail("zevo.plugins.json allowed_exports must be an array", line);
    PluginNameSet out =
        string_items(v->as_array(), "every zevo.plugins.json allowed_exports item must be a string", line);
    // The caller reads an empty set as "no narrowing", which is the opposite of what a written []
    // would suggest, so the empty array is refused.
    if (out.empty()) fail("zevo.plugins.json allowed_exports cannot be empty when present", line);
    return out;
}

// The policy's limit caps the manifest's; a policy value of 0 changes nothing.
std::uint64_t merged_limit(std::uint64_t manifest, std::uint64_t policy) {
    if (policy == 0) return manifest;
    // A manifest value of 0 must not win as the smaller number. Manifest 64 with policy 32 gives
    // 32, manifest 0 with policy 32 also gives 32, and manifest 64 with policy 0 gives 64.
    return manifest == 0 ? policy : std::min(manifest, policy);
}

}  // namespace

bool plugin_manifest_policy_required() {
    const char* raw = std::getenv("ZEVO_PLUGIN_POLICY");
    if (!raw) return false;
    // Trimming and lower-casing make " Locked " match "locked"; an unlisted word such as "yes"
    // leaves the lock off. The casts to unsigned char matter because isspace and tolower are
    // undefined for negative char values.
    std::string_view v = raw;
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
    std::string word(v);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "manifest-locked" || word == "locked" || word == "require" || word == "required" ||
           word == "1" || word == "true";
}

std::uint64_t plugin_nonnegative_size_field(const GCDict* dict, const char* key, const char* label, int line,
                                            bool* present) {
    const Value* v = find_key(dict, key);
    if (present) *present = v != nullptr;
    if (!v) return 0;
    // 2^64 is exact as a double. The bound must be strict, since converting a double of 2^64 or
    // more to uint64_t is undefined.
    constexpr double kTwoTo64 = 18446744073709551616.0;
    // A value that is not a number becomes -1, so it fails the range test below and gets the same
    // message. 1024 passes, while 1.5 fails because its floor is 1.
    const double d = v->is_num() ? v->as_num() : -1.0;
    if (!(std::isfinite(d) && d >= 0.0 && d < kTwoTo64 && d == std::floor(d)))
        fail(std::string(label) + " " + key + " must be a non-negative integer", line);
    return static_cast<std::uint64_t>(d);
}

bool plugin_policy_locked() { return policy_snapshot().locked; }

void plugin_policy_capture_at_startup() { policy_snapshot(); }

// Overwrites the snapshot in place, so references to it and manifest_text pointers obtained
// earlier must not be used afterwards.
void plugin_policy_recapture_for_testing() { policy_storage() = capture_policy(); }

// With root /app and current folder /app/sub, "../m.json" becomes /app/m.json and then "m.json",
// which can match an entry written "./m.json".
std::string plugin_policy_manifest_ref(const std::string& manifest_path) {
    std::error_code ec;
    const fs::path given = fs_path_from_utf8(manifest_path);
    fs::path absolute = fs::absolute(given, ec);
    if (ec) absolute = given;
    absolute = absolute.lexically_normal();
    // Relative to the folder the policy was read from, whatever the
    // current folder is now.
    const PolicySnapshot& snapshot = policy_snapshot();
    // The root is unknown when the lock is off or the current folder could not be read at capture;
    // today's current folder then stands in for it.
    const fs::path base = snapshot.root_known ? snapshot.root : fs::current_path(ec);
    if (!ec) {
        const fs::path rel = fs::relative(absolute, base, ec);
        if (!ec && !rel.empty()) return fs_path_to_generic_utf8(rel.lexically_normal());
    }
    // Reached when some step above failed or gave an empty path; the comparison then rests on the
    // script's own text.
    return lexical_generic(manifest_path);
}

namespace {

// The start-up policy document, checked as every locked load checks it;
// failures carry the calling builtin's name.
const GCDict* locked_policy_document(const std::string& who, int line) {
    const auto refuse = [&](std::string_view message) -> void {
        throw JitThrow(who + "(): " + std::string(message), line);
    };
    const PolicySnapshot& snapshot = policy_snapshot();
    if (!snapshot.root_known) refuse("cannot resolve current package root for ZEVO_PLUGIN_POLICY");
    if (!snapshot.present)
        refuse("ZEVO_PLUGIN_POLICY=manifest-locked requires zevo.plugins.json in the current package root");
    JsonParser parser{&snapshot.text, 0, line};
    const Value root = parser.parse_document();
    if (!root.is_dict()) refuse("zevo.plugins.json root must be a JSON object");
    const GCDict* doc = root.as_dict();
    const Value* sandbox = find_key(doc, "sandbox");
    if (!sandbox || !sandbox->is_str() || sandbox->as_string()->str != "manifest-locked")
        refuse("zevo.plugins.json must set sandbox to manifest-locked");
    const Value* manifests = find_key(doc, "manifests");
    if (!manifests || !manifests->is_arr()) refuse("zevo.plugins.json must contain a manifests array");
    return doc;
}

// Has no null check of its own: pass only a document that came from locked_policy_document.
const GCArray* policy_manifests(const GCDict* doc) { return find_key(doc, "manifests")->as_array(); }

}  // namespace

RuntimePluginPolicy plugin_enforce_runtime_manifest_policy(const std::string& manifest_path, int line) {
    RuntimePluginPolicy policy;
    // The default policy has locked false, which tells the caller to read the manifest from disk
    // and narrow nothing.
    if (!plugin_policy_locked()) return policy;
    const GCDict* doc = locked_policy_document("plugin_load_manifest", line);

    // The policy's own fields are checked before the list is searched, so a malformed limit or
    // export list refuses a listed manifest too.
    policy.allowed_exports = policy_allowed_exports(doc, line);
    policy.host_capabilities = plugin_policy_host_capabilities(doc, line, policy.has_host_capabilities);
    policy.max_memory_bytes =
        plugin_nonnegative_size_field(doc, "max_memory_bytes", kPolicyFile, line, &policy.has_max_memory_bytes);
    policy.max_call_ms = plugin_nonnegative_size_field(doc, "max_call_ms", kPolicyFile, line, &policy.has_max_call_ms);

    const std::string ref = plugin_policy_manifest_ref(manifest_path);
    for (const Value& entry : policy_manifests(doc)->elements) {
        if (!entry.is_str()) fail("every zevo.plugins.json manifest entry must be a string", line);
        if (lexical_generic(entry.as_string()->str) != ref) continue;
        // Finds the captured copy by normal form. If the policy lists one manifest twice, the
        // first copy is used.
        for (const ManifestSnapshot& m : policy_snapshot().manifests) {
            if (m.ref != ref) continue;
            policy.locked = true;
            // Points into the static snapshot and copies nothing; null tells the caller that the
            // manifest is approved but has no captured text.
            policy.manifest_text = m.text ? &*m.text : nullptr;
            policy.manifest_file = fs_path_to_utf8(m.file);
            return policy;
        }
    }
    fail("manifest not allowed by zevo.plugins.json: " + ref, line);
}

ZevoLibrary plugin_open_pinned_library(const std::string& library, int line) {
    const auto refuse = [&](const std::string& message) -> void { throw JitThrow("ffi_call(): " + message, line); };
    // The start-up document is checked as every locked load checks it.
    locked_policy_document("ffi_call", line);
    std::error_code ec;
    fs::path target = fs::absolute(fs_path_from_utf8(library), ec);
    if (!ec) target = target.lexically_normal();
    // System calls stop at a NUL byte, so a name containing one would stand for a different file
    // from the one spelt; such a name matches no manifest.
    const bool nameable = !ec && library.find('\0') == std::string::npos;
    // A library is pinned when a listed manifest names the same file (links
    // resolved) and gives its digest.
    std::string pinned_sha256;
    for (const ManifestSnapshot& m : policy_snapshot().manifests) {
        if (!nameable) break;
        if (!m.text) continue;
        const fs::path& manifest_path = m.file;
        const std::string& text = *m.text;
        Value parsed;
        try {
            JsonParser parser{&text, 0, line};
            parsed = parser.parse_document();
        } catch (const JitThrow&) {
            // One manifest that does not parse must not keep the others from pinning the library.
            continue;
        }
        if (!parsed.is_dict()) continue;
        const Value* path = find_key(parsed.as_dict(), "path");
        const Value* sha256 = find_key(parsed.as_dict(), "sha256");
        // An empty digest does not count as a pin, which is why an empty pinned_sha256 after the
        // loop can only mean that nothing matched.
        if (!path || !path->is_str() || !sha256 || !sha256->is_str() || sha256->as_string()->str.empty()) continue;
        const std::string& named = path->as_string()->str;
        // In /app/plugins/m.json, the path "lib/x.so" means /app/plugins/lib/x.so, the same rule
        // that plugin_load_manifest follows.
        const fs::path pinned = !named.empty() && named.front() == '/'
                                    ? fs_path_from_utf8(named)
                                    : manifest_path.parent_path() / fs_path_from_utf8(named);
        // Compares the files on disk, so different spellings and links to one file match. A file
        // that does not exist sets ec and counts as no match. The first match settles the digest,
        // and later manifests are not tried.
        if (fs::equivalent(target, pinned, ec) && !ec) {
            pinned_sha256 = sha256->as_string()->str;
            break;
        }
    }
    if (pinned_sha256.empty())
        refuse("library not pinned by a manifest in zevo.plugins.json under ZEVO_PLUGIN_POLICY=manifest-locked: " +
               library);
    // The computed digest is lower-case hex, so a pin written in capitals has to be folded before
    // the comparison.
    for (char& c : pinned_sha256) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Held open from the digest to the load, as plugins are.
    const ZevoHeldLibraryFile held(fs_path_to_utf8(target));
    CheckpointSha256 digest;
    const auto sink = [](void* context, const char* data, std::size_t size) {
        static_cast<CheckpointSha256*>(context)->update(data, size);
    };
    // A failed read is reported as a mismatch, and the short circuit keeps a digest of partial
    // data from being compared.
    if (!held.read_all(sink, &digest) || sha256_to_hex(digest.finish()) != pinned_sha256)
        refuse("sha256 mismatch for " + library);
    // Opens through the held file and not by path, so replacing the file at that path after the
    // check does not change what is loaded.
    const ZevoLibrary opened = held.open_library();
    if (!opened) refuse("failed to load library: " + library);
    return opened;
}

std::string plugin_file_sha256(const std::string& path, int line, const std::string& shown) {
    std::error_code ec;
    // Gives a missing file its own message, quoting the script's spelling; a read failure further
    // down has a different one.
    if (!fs::exists(fs_path_from_utf8(path), ec)) fail("library not found: " + shown, line);
    CheckpointSha256 digest;
    const auto sink = [](void* context, const char* data, std::size_t size) {
        static_cast<CheckpointSha256*>(context)->update(data, size);
    };
    if (!zevo_read_file_chunks(path, sink, &digest)) fail("system SHA256 tool failed", line);
    return sha256_to_hex(digest.finish());
}

// Reads through the open handle, so plugin_load_checked can hash and then load the same file
// without looking up the path twice.
std::string plugin_file_sha256(const ZevoHeldLibraryFile& file, int line) {
    CheckpointSha256 digest;
    const auto sink = [](void* context, const char* data, std::size_t size) {
        static_cast<CheckpointSha256*>(context)->update(data, size);
    };
    if (!file.read_all(sink, &digest)) fail("system SHA256 tool failed", line);
    return sha256_to_hex(digest.finish());
}

Value b_plugin_load_manifest(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 1, 1, line);
    const std::string manifest_path = need_str(self, args[0], 0, line);
    // Before the manifest is read, so a refused manifest need not exist.
    RuntimePluginPolicy policy = plugin_enforce_runtime_manifest_policy(manifest_path, line);

    // Under the lock, only the manifest as it was read at start-up counts.
    std::string read_now;
    if (!policy.locked) read_now = read_text_file(manifest_path, line);
    // An approved manifest that was unreadable at start-up stays unusable for the whole run, even
    // if the file can be read by now.
    if (policy.locked && !policy.manifest_text) throw JitThrow("file_read(): cannot open '" + manifest_path + "'", line);
    const GCDict* manifest = parse_json_object(policy.locked ? *policy.manifest_text : read_now, line,
                                               "manifest root must be a JSON object");
    // Every manifest field is checked before the library is touched, so a bad manifest fails
    // without running any plugin code.
    const std::string library = plugin_manifest_string(manifest, "path", line);
    const std::string name = plugin_manifest_string(manifest, "name", line);
    const std::string version = plugin_manifest_string(manifest, "version", line);
    const std::string sha256 = plugin_manifest_string(manifest, "sha256", line);
    PluginNameSet exports = manifest_exports(manifest, line);
    PluginNameSet capabilities = plugin_manifest_host_capabilities(manifest, line);
    std::uint64_t max_memory_bytes =
        plugin_nonnegative_size_field(manifest, "max_memory_bytes", "manifest field", line, nullptr);
    std::uint64_t max_call_ms = plugin_nonnegative_size_field(manifest, "max_call_ms", "manifest field", line, nullptr);

    // Keeps only what both sides name: a manifest asking for A and B under a policy listing B and
    // C ends with B. C is not added, and A is dropped without an error.
    if (policy.has_host_capabilities) {
        PluginNameSet kept;
        for (const std::string& c : capabilities)
            if (policy.host_capabilities.count(c)) kept.insert(c);
        capabilities = std::move(kept);
    }
    max_memory_bytes = merged_limit(max_memory_bytes, policy.max_memory_bytes);
    max_call_ms = merged_limit(max_call_ms, policy.max_call_ms);
    if (!policy.allowed_exports.empty()) {
        // Unlike capabilities, a policy export missing from the manifest is an error. Once this
        // loop passes, replacing the set can only shrink it: {add, sub} under a policy of {add}
        // leaves {add}, while a policy of {mul} fails.
        for (const std::string& e : policy.allowed_exports)
            if (!exports.count(e)) fail("zevo.plugins.json allowed export not declared by plugin manifest: " + e, line);
        exports = std::move(policy.allowed_exports);
    }

    // An absolute library path is taken as is; any other is relative to
    // the manifest's own folder.
    std::string resolved = library;
    // Under the lock the folder recorded at start-up is used, so a later change of current folder
    // cannot redirect a relative library path.
    const std::string& manifest_at = policy.locked ? policy.manifest_file : manifest_path;
    // The empty test must come first, because front() on an empty string is undefined. For
    // "plugins/m.json", the library "x.so" resolves to "plugins/x.so".
    if (library.empty() || library.front() != '/')
        resolved = fs_path_to_utf8(fs_path_from_utf8(manifest_at).parent_path() / fs_path_from_utf8(library));

    // Here the library itself is checked against the manifest's digest, name, version and exports.
    // manifest_path is passed as the script wrote it.
    return plugin_load_checked(resolved, line, name, version, sha256, std::move(exports), std::move(capabilities),
                               manifest_path, max_memory_bytes, max_call_ms);
}

}  // namespace ZevoStd
