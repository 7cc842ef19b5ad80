// The hashing builtins: digests of texts and files, HMAC, constant-time
// comparison.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "stdlib/core/builtin_test_util.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using builtin_test::num;
using builtin_test::str;

// Runs the hashing builtins by the names scripts use and compares their hex digests and error
// texts with expected strings. The fixture remembers the path of each scratch file that write_temp
// creates, so a test can feed the same bytes to a text digest and to a file digest and compare the
// two. TearDown removes those files and then runs the heap fixture's own teardown. Alternative
// names are tested beside the main ones, and an error carries the main name whichever one was
// called.
class Hashing : public builtin_test::HeapTest {
protected:
    // A scratch file holding exactly `bytes`.
    std::string write_temp(const std::string& bytes) {
        // mkstemp overwrites the trailing X characters in place, so this must be a writable array
        // and not a pointer to a literal. After the call it holds the real file name.
        char path[] = "/tmp/zevo_hash_test_XXXXXX";
        const int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        // Passing the size keeps zero bytes in the file. A short write fails the expectation, but
        // the helper carries on and still records the path for removal.
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        paths_.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const auto& p : paths_) std::remove(p.c_str());
        HeapTest::TearDown();
    }

private:
    std::vector<std::string> paths_;
};

Value bytes(std::string s) { return Value::string(std::move(s)); }

TEST_F(Hashing, TextDigests) {
    EXPECT_EQ(call("sha256", {str("")}).as_str(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(call("sha256", {str("abc")}).as_str(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(call("sha256", {bytes(std::string("ab\0c", 4))}).as_str(),
              "6c032e631d39a14d85aff7e319546af701e26c97b57ca95fbfe9c6ba855f67bf");
    EXPECT_EQ(error_of("sha256", {num(1)}), "sha256(): arg 1 must be a string, got 1");
    EXPECT_NE(error_of("sha256", {}), "");
}

TEST_F(Hashing, FileDigestsEqualTextDigestsOfTheSameBytes) {
    // 200000 bytes of content. The factor 7 is odd, so i * 7 cut to one byte runs through all 256
    // values before it repeats.
    std::string big(200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    // An empty file, a short one with zero bytes inside and at its end, and the large one. The
    // explicit length 5 is what keeps the zeros in the second.
    for (const std::string& content : {std::string(), std::string("a\0b\0\0", 5), big}) {
        const std::string path = write_temp(content);
        const std::string text = call("sha256", {bytes(content)}).as_str();
        EXPECT_EQ(call("file_sha256", {str(path.c_str())}).as_str(), text);
        EXPECT_EQ(call("sha256_file", {str(path.c_str())}).as_str(), text);
        const std::string mac = call("hmac_sha256", {str("key"), bytes(content)}).as_str();
        EXPECT_EQ(call("file_hmac_sha256", {str("key"), str(path.c_str())}).as_str(), mac);
        EXPECT_EQ(call("hmac_sha256_file", {str("key"), str(path.c_str())}).as_str(), mac);
    }
}

TEST_F(Hashing, UnreadableFilesFailWithTheOwnName) {
    const char* missing = "/nonexistent/zevo/file.bin";
    EXPECT_EQ(error_of("file_sha256", {str(missing)}), "file_sha256(): cannot open '/nonexistent/zevo/file.bin'");
    // The alternative name reports itself as file_sha256, so scripts see one error text for both
    // names.
    EXPECT_EQ(error_of("sha256_file", {str(missing)}), "file_sha256(): cannot open '/nonexistent/zevo/file.bin'");
    EXPECT_EQ(error_of("hmac_sha256_file", {str("k"), str(missing)}),
              "file_hmac_sha256(): cannot open '/nonexistent/zevo/file.bin'");
    // The path exists but is a directory, and it gives the same message as a missing file.
    EXPECT_EQ(error_of("file_sha256", {str("/tmp")}), "file_sha256(): cannot open '/tmp'");
    EXPECT_NE(error_of("file_hmac_sha256", {num(1), str("/tmp")}), "");
}

TEST_F(Hashing, HmacRfc4231Cases) {
    // The key lengths lie on both sides of SHA-256's 64-byte block: 20 and 4 bytes are padded up
    // to a block, while 131 bytes are hashed first.
    struct Case {
        std::string key, message;
        const char* mac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call("hmac_sha256", {bytes(c.key), bytes(c.message)}).as_str(), c.mac) << c.message;
    }
    // Key first, message second.
    EXPECT_NE(call("hmac_sha256", {str("a"), str("b")}).as_str(), call("hmac_sha256", {str("b"), str("a")}).as_str());
    EXPECT_EQ(call("hmac_sha256", {str(""), str("m")}).as_str(),
              call("hmac_sha256", {bytes(std::string(64, '\0')), str("m")}).as_str());
    EXPECT_EQ(error_of("hmac_sha256", {str("k"), num(2)}), "hmac_sha256(): arg 2 must be a string, got 2");
}

TEST_F(Hashing, ConstantTimeEq) {
    // The pair with std::string("secret\0", 7) differs only by a trailing zero byte, which a
    // comparison that stops at the first zero would miss.
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"", "", true},
        {"secret", "secret", true},
        {"secret", std::string("secret\0", 7), false},
        {"secret", "secrets", false},
        {"xecret", "secret", false},
        {"", "a", false},
        {std::string("a\0", 2), std::string("a\0", 2), true},
    };
    for (const char* name : {"constant_time_eq", "crypto_constant_time_eq", "secure_compare"}) {
        for (const Case& c : cases) {
            EXPECT_EQ(call(name, {bytes(c.a), bytes(c.b)}).as_bool(), c.equal) << name << " " << c.a << "|" << c.b;
            EXPECT_EQ(call(name, {bytes(c.b), bytes(c.a)}).as_bool(), c.equal) << name;
        }
    }
    EXPECT_EQ(error_of("secure_compare", {str("a"), num(1)}), "constant_time_eq(): arg 2 must be a string, got 1");
}

}  // namespace
