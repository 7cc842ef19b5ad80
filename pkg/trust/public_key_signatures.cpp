/*
 * Signs short payload texts with a PEM private key and checks such signatures with the public key,
 * through OpenSSL's EVP calls. Both directions vet the key path and the environment, load the key,
 * run one digest operation over the whole payload and fold any failure into one line of text.
 * Signatures travel as Base64, encoded after signing and decoded before verifying. The shared
 * state is OpenSSL's per-thread error queue, which is cleared before a key is loaded so that a
 * failure text describes this operation alone.
 */
#include "trust/public_key_signatures.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "core/host_text.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "registry/registry_text.h"

namespace ZevoPkg {

namespace {

// The position of a character is its six-bit value, so the order must agree with base64_value
// below.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Besides an empty path, this refuses a double quote, CR and LF, the same characters
// openssl_command_token refuses in its variable.
bool unsafe_path(const std::string& path) { return path.empty() || path.find_first_of("\"\r\n") != std::string::npos; }

// Inverse of kAlphabet: 'A' gives 0, 'a' 26, '0' 52 and '/' 63. The padding sign gives -1 like any
// foreign byte, so the decoder has to handle it before calling this.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Every queued library error, one per line; the queue is left empty.
std::string library_errors() {
    std::string text, last;
    for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(code, line, sizeof line);
        // The decoders retry with each format and repeat the same error.
        if (line == last) continue;
        // Only the previous line is remembered, so repeats are dropped when they are adjacent; the
        // same error after a different one is listed again.
        last = line;
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

// `what`, then ": " and the library's errors, or `otherwise` when there are
// none.
std::string failure(const char* what, const std::string& otherwise = "") {
    // The library's own errors win over `otherwise`, which is used when the queue was empty, as
    // when a key file could not be read and OpenSSL was never called. Building the text drains the
    // queue.
    std::string detail = compact_command_output(library_errors());
    if (detail.empty()) detail = otherwise;
    return detail.empty() ? std::string(what) : std::string(what) + ": " + detail;
}

// Empty for a regular file, so a file that exists but holds no usable key is not blamed on
// reading.
std::string unreadable(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? "" : "cannot read key file " + path;
}

// A passphrase is never asked for: an encrypted key simply does not load.
int refuse_passphrase(char*, int, int, void*) { return -1; }

// These deleters tie each OpenSSL object to a unique_ptr, so the early returns below need no
// cleanup code of their own.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// The first "RSA PUBLIC KEY" block (PKCS #1) of the text, which
// openssl dgst -verify also takes; null when there is none.
Key load_rsa_public_key(const std::string& pem) {
    // The BIO reads straight from the text's memory without copying it, so `pem` must outlive it.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long size = 0;
    Key key;
    // Each successful read allocates three new buffers, which must be freed before the next round.
    // Blocks with other names are skipped, and a block that fails to parse lets the search go on.
    while (PEM_read_bio(bio.get(), &name, &header, &data, &size) == 1) {
        if (std::string_view(name) == "RSA PUBLIC KEY") {
            // d2i_PublicKey moves the pointer it is given past the bytes it read, so it gets a
            // copy and `data` stays valid for OPENSSL_free.
            const unsigned char* p = data;
            key.reset(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, size));
        }
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
        if (key) break;
    }
    if (key) ERR_clear_error();  // the failed SubjectPublicKeyInfo read before
    return key;
}

// The PEM key in the file; null when it cannot be read or parsed. The
// private key's text is wiped from memory once parsed.
Key load_key(const std::string& path, bool private_key) {
    std::string pem = read_all(path);
    if (pem.empty()) return nullptr;
    Key key;
    {
        std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
        if (bio)
            key.reset(private_key ? PEM_read_bio_PrivateKey(bio.get(), nullptr, refuse_passphrase, nullptr)
                                  : PEM_read_bio_PUBKEY(bio.get(), nullptr, refuse_passphrase, nullptr));
    }
    // The first attempt takes only the SubjectPublicKeyInfo form ("PUBLIC KEY"); the older RSA
    // form gets its own try. This must run before the wipe below, as it reads the same text.
    if (!key && !private_key) key = load_rsa_public_key(pem);
    OPENSSL_cleanse(pem.data(), pem.size());
    return key;
}

}  // namespace

// The first line names the kind of payload, so a signature over a package does not verify as one
// over a tool policy. Signer and verifier must build identical bytes: any change here invalidates
// signatures already made.
std::string package_public_signature_payload(std::string_view name, std::string_view version, std::string_view hash) {
    std::string payload = "zevo-package-sign-v2\n";
    payload.append(name).append("\n").append(version).append("\n").append(hash).append("\n");
    return payload;
}

std::string tool_policy_public_signature_payload(std::string_view hash) {
    std::string payload = "zevo-tool-policy-sign-v2\n";
    payload.append(hash).append("\n");
    return payload;
}

bool openssl_command_token(std::string& error) {
    const std::string value = getenv_utf8("ZEVO_OPENSSL");
    if (value.find_first_of("\"\r\n") == std::string::npos) return true;
    error = "unsafe ZEVO_OPENSSL path";
    return false;
}

std::string compact_command_output(std::string_view text) { return compact_line(text, 240); }

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Every started group of three bytes takes four characters: 4 bytes reserve (4 + 2) / 3 * 4 =
    // 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form one 24-bit number that is cut into four six-bit values: "Man" is
        // 0x4D616E, giving 19, 22, 5 and 46, or "TWFu". The unsigned char casts stop bytes from
        // 0x80 up being sign-extended over their neighbours.
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One or two bytes are left, and the missing ones count as zero bits: "M" becomes "TQ==" and
    // "Ma" becomes "TWE=".
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool base64_decode(std::string_view text, std::string& bytes) {
    bytes.clear();
    unsigned bits = 0;
    int count = 0;
    bool ended = false;
    for (const char c : text) {
        if (is_space_byte(c)) continue;
        if (c == '=') {
            ended = true;
            continue;
        }
        const int value = base64_value(c);
        if (value < 0 || ended) return false;
        // At most six bits are pending before a character is added, so at most twelve matter and
        // the 24-bit mask loses none of them. For "TQ==", 19 and 16 make 1232 with count 12;
        // shifting right by 4 yields 77, 'M', and the last four bits are never emitted.
        bits = (bits << 6 | static_cast<unsigned>(value)) & 0xFFFFFF;
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return !bytes.empty();
}

bool openssl_sign_payload(std::string_view payload, const std::string& key_path, std::string& signature,
                          std::string& error) {
    signature.clear();
    error.clear();
    if (unsafe_path(key_path)) {
        error = "unsafe ZEVO_SIGNING_PRIVATE_KEY path";
        return false;
    }
    if (!openssl_command_token(error)) return false;
    ERR_clear_error();
    const Key key = load_key(key_path, true);
    const Context context(EVP_MD_CTX_new());
    // Signing takes two calls: with a null buffer the first reports the largest size the signature
    // can have, and the second fills the buffer and sets the real size.
    std::size_t size = 0;
    if (!key || !context ||
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(payload.data()),
                       payload.size()) != 1) {
        error = failure("openssl public-key signing failed", key ? "" : unreadable(key_path));
        return false;
    }
    std::string raw(size, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(raw.data()), &size,
                       reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) != 1 ||
        size == 0) {
        error = failure("openssl public-key signing failed");
        return false;
    }
    // Some schemes, such as ECDSA, can produce fewer bytes than announced; without this the spare
    // zero bytes would be encoded too.
    raw.resize(size);
    signature = base64_encode(raw);
    return true;
}

bool openssl_verify_payload(std::string_view payload, const std::string& key_path, std::string_view signature,
                            std::string& error) {
    error.clear();
    if (unsafe_path(key_path)) {
        error = "unsafe ZEVO_SIGNING_PUBLIC_KEY path";
        return false;
    }
    std::string raw;
    if (!base64_decode(signature, raw)) {
        error = "invalid base64 public-key signature";
        return false;
    }
    if (!openssl_command_token(error)) return false;
    ERR_clear_error();
    const Key key = load_key(key_path, false);
    const Context context(EVP_MD_CTX_new());
    // EVP_DigestVerify returns 1 for a match, 0 for a mismatch and may return a negative value for
    // other errors, so the test must be against 1 and not for truth. The key check comes first so
    // that a null key never reaches the init call.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                         reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) != 1) {
        error = failure("openssl public-key verification failed", key ? "" : unreadable(key_path));
        return false;
    }
    return true;
}

}  // namespace ZevoPkg
