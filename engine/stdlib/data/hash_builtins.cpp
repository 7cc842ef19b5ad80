// sha256, file_sha256, hmac_sha256, file_hmac_sha256 and constant_time_eq.

#include <string>
#include <string_view>

#include "base/sha256.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/data/hashing.h"
#include "stdlib/host/text_file.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

Value b_sha256(const char* self, const Value* args, int, int line) {
    return Value::string(sha256_hex_bytes(need_str_ref(self, args[0], 0, line), line));
}

Value b_file_sha256(const char* self, const Value* args, int, int line) {
    CheckpointSha256 h;
    // The reader is given the hasher itself, so the digest builds up during the read. finish() has
    // to wait until this call returns.
    read_file_chunks_for(need_str_ref(self, args[0], 0, line), line, self, h);
    return Value::string(sha256_to_hex(h.finish()));
}

Value b_hmac_sha256(const char* self, const Value* args, int, int line) {
    // The key comes first and the message second, here and in b_file_hmac_sha256. Swapping them
    // would still run but give a different digest.
    const std::string& key = need_str_ref(self, args[0], 0, line);
    const std::string& message = need_str_ref(self, args[1], 1, line);
    return Value::string(hmac_sha256_hex_bytes(key, message, line, self));
}

Value b_file_hmac_sha256(const char* self, const Value* args, int, int line) {
    const std::string& key = need_str_ref(self, args[0], 0, line);
    const std::string& path = need_str_ref(self, args[1], 1, line);
    // The key goes in at construction, before the file's bytes reach the hasher, and finish()
    // closes the digest after the last of them.
    HmacSha256 h(key);
    read_file_chunks_for(path, line, self, h);
    return Value::string(sha256_to_hex(h.finish()));
}

// Runs over every position of the longer text whatever it finds, so the
// time taken tells nothing about where two secrets differ.
Value b_constant_time_eq(const char* self, const Value* args, int, int line) {
    const std::string& a = need_str_ref(self, args[0], 0, line);
    const std::string& b = need_str_ref(self, args[1], 1, line);
    // The longer length sets the number of rounds, so the work depends on the two sizes and not on
    // the bytes.
    const std::size_t n = a.size() > b.size() ? a.size() : b.size();
    unsigned char acc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
        const auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
        // Where both texts have a byte, XOR is zero only if they agree. Past the shorter end one
        // side counts as 0, so OR leaves the longer text's byte. acc can only gain bits: for "ab"
        // and "ac", 0x62 ^ 0x63 sets it to 1 and no later round clears that.
        acc |= static_cast<unsigned char>(i < a.size() && i < b.size() ? x ^ y : x | y);
    }
    // The size test is needed on its own: "a" against "a" followed by a NUL byte leaves acc at 0,
    // and only the lengths tell them apart.
    return Value::boolean(acc == 0 && a.size() == b.size());
}

// An alias row names the same handler as its main row, so a change to that handler reaches all of
// its names.
constexpr BuiltinEntry kEntries[] = {
    named<"sha256", b_sha256, 1, 1>("sha256(text)",
        "Returns the SHA-256 digest for text."),
    named<"file_sha256", b_file_sha256, 1, 1>("file_sha256(path)",
        "Returns the SHA-256 digest of a file's bytes."),
    alias<"sha256_file", "file_sha256", b_file_sha256, 1, 1>("sha256_file(path)",
        "Alias for file_sha256."),
    named<"hmac_sha256", b_hmac_sha256, 2, 2>("hmac_sha256(key, message)",
        "Returns the HMAC-SHA-256 digest of a message under a key."),
    named<"file_hmac_sha256", b_file_hmac_sha256, 2, 2>("file_hmac_sha256(key, path)",
        "Returns the HMAC-SHA-256 digest of a file under a key."),
    alias<"hmac_sha256_file", "file_hmac_sha256", b_file_hmac_sha256, 2, 2>("hmac_sha256_file(key, path)",
        "Alias for file_hmac_sha256."),
    named<"constant_time_eq", b_constant_time_eq, 2, 2>("constant_time_eq(left, right)",
        "Compares two texts in constant time."),
    alias<"crypto_constant_time_eq", "constant_time_eq", b_constant_time_eq, 2, 2>("crypto_constant_time_eq(left, right)",
        "Alias for constant_time_eq."),
    alias<"secure_compare", "constant_time_eq", b_constant_time_eq, 2, 2>("secure_compare(left, right)",
        "Alias for constant_time_eq."),
};

}  // namespace

// Hashes a text held in memory in one call. It ends in sha256_to_hex just as b_file_sha256 does,
// so text and file digests have the same form and can be compared as strings.
std::string sha256_hex_bytes(std::string_view bytes, int /*line*/) { return sha256_to_hex(sha256_digest(bytes)); }

std::string hmac_sha256_hex_bytes(std::string_view key, std::string_view message, int /*line*/,
                                  const char* /*name*/) {
    return sha256_to_hex(hmac_sha256_digest(key, message));
}

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> hash_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
