#pragma once
// RSA keys made at test time with the openssl program (never committed),
// once per test process and removed at its end: a PKCS #8 private key, the
// same key as PKCS #1 and encrypted, its public half in both PEM forms,
// and a second, unrelated key pair for mismatches.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/command_harness.h"

namespace pkg_test {

inline CommandResult openssl(const std::filesystem::path& dir, const std::vector<std::string>& words) {
    std::vector<std::string> argv = {"/usr/bin/openssl"};
    argv.insert(argv.end(), words.begin(), words.end());
    return run_program(dir, argv, {}, true);
}

class TestKeys {
public:
    TestKeys() : dir_(std::filesystem::temp_directory_path() / ("zevo_pkg_keys_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
        const std::vector<std::vector<std::string>> steps = {
            {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", "key.pem"},
            {"pkey", "-in", "key.pem", "-traditional", "-out", "key_rsa.pem"},
            {"pkey", "-in", "key.pem", "-aes256", "-passout", "pass:secret", "-out", "key_encrypted.pem"},
            {"pkey", "-in", "key.pem", "-pubout", "-out", "pub.pem"},
            {"rsa", "-in", "key.pem", "-RSAPublicKey_out", "-out", "pub_rsa.pem"},
            {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", "other.pem"},
            {"pkey", "-in", "other.pem", "-pubout", "-out", "other_pub.pem"},
        };
        for (const auto& step : steps) made_ = made_ && openssl(dir_, step).status == 0;
    }
    ~TestKeys() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TestKeys(const TestKeys&) = delete;
    TestKeys& operator=(const TestKeys&) = delete;

    bool made() const { return made_; }
    std::string path(const char* name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
    bool made_ = true;
};

inline const TestKeys& test_keys() {
    static const TestKeys keys;
    return keys;
}

}  // namespace pkg_test
