// The in-process SHA-256 and HMAC-SHA-256: published vectors, every padding
// boundary, any split of the input, both compression routines.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/sha256.h"

namespace {

using ZevoStd::CheckpointSha256;
using ZevoStd::sha256_to_hex;

std::string hex_of(std::string_view bytes) { return sha256_to_hex(ZevoStd::sha256_digest(bytes)); }

// Padding adds one marker byte and an 8-byte length, so 55 + 1 + 8 = 64 is the longest input that
// ends within a single block. Lengths 127 and 128 leave 63 and 0 bytes over after their full
// blocks, and the four-byte input with a zero inside shows that the length, not a terminator, ends
// the data.
TEST(Sha256, KnownDigestsAcrossPaddingBoundaries) {
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string("ab\0c", 4), "6c032e631d39a14d85aff7e319546af701e26c97b57ca95fbfe9c6ba855f67bf"},
        // 55 bytes pad within one block; 56..63 need a second; 64 compresses
        // a full block during update.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(127, 'a'), "c57e9278af78fa3cab38667bef4ce29d783787a2f731d4e12200270f0c32320a"},
        {std::string(128, 'a'), "6836cf13bac400e9105071cd6af47084dfacad4e5e302c94bfed24e013afb73e"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex_of(c.input), c.digest) << "length " << c.input.size();
}

TEST(Sha256, AnySplitGivesTheSameDigest) {
    std::string data(1000, '\0');
    // The multiplier is odd, so the bytes run through all 256 values before repeating (7, 138, 13,
    // ...). Neighbouring 64-byte blocks therefore differ, and a skipped or repeated block would
    // change the digest.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + 7) & 0xff);
    const std::string whole = hex_of(data);
    for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 200u}) {
        CheckpointSha256 h;
        for (std::size_t at = 0; at < data.size(); at += piece) {
            // The last piece may be shorter: with pieces of 63, fifteen make 945 bytes and the
            // last update gets 55.
            h.update(data.data() + at, std::min(piece, data.size() - at));
            // A full block has to be compressed during update, so at most 63 bytes may be waiting
            // afterwards.
            EXPECT_LT(h.buffered, 64u);
        }
        // An empty update must change neither the total nor the digest checked below.
        h.update(data.data(), 0);
        EXPECT_EQ(h.total, data.size());
        EXPECT_EQ(sha256_to_hex(h.finish()), whole) << "pieces of " << piece;
    }
}

TEST(Sha256, PortableAndHardwareRoutinesAgree) {
    // 37 blocks go through in a single call, so the state carried from one block to the next is
    // compared too, not just one compression.
    std::vector<std::uint8_t> data(64 * 37);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    CheckpointSha256 fresh;
    std::uint32_t portable[8], hardware[8];
    // Both routines update the state in place, so each one gets its own copy of the same starting
    // values.
    std::copy(std::begin(fresh.state), std::end(fresh.state), portable);
    std::copy(std::begin(fresh.state), std::end(fresh.state), hardware);
    ZevoStd::sha256_compress_portable(portable, data.data(), data.size() / 64);
    // A false return means that the processor lacks the instructions. The test is then skipped, as
    // there is no second result to compare.
    if (!ZevoStd::sha256_compress_hardware(hardware, data.data(), data.size() / 64)) {
        GTEST_SKIP() << "no SHA extensions on this processor";
    }
    EXPECT_TRUE(std::equal(std::begin(portable), std::end(portable), hardware));
}

TEST(Sha256, TotalPastTwoToTheSixtyFourIsRefusedUntouched) {
    CheckpointSha256 h;
    h.update("abc", 3);
    // Set by hand, since no test could feed that many bytes. Two more would wrap the total to 0
    // and must be refused, while one more gives exactly UINT64_MAX and is accepted at the end.
    h.total = UINT64_MAX - 1;
    try {
        h.update("xy", 2);
        FAIL() << "no overflow";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "SHA-256 input is too large");
    }
    // The refusal has to come before any change: the total and the three buffered bytes of "abc"
    // are as they were, and the object can still be used.
    EXPECT_EQ(h.total, UINT64_MAX - 1);
    EXPECT_EQ(h.buffered, 3u);
    h.update("x", 1);
    EXPECT_EQ(h.total, UINT64_MAX);
}

TEST(HmacSha256, Rfc4231Vectors) {
    struct Case {
        std::string key, message;
        const char* mac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
         "to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sha256_to_hex(ZevoStd::hmac_sha256_digest(c.key, c.message)), c.mac) << c.message;
        // Feeding the message one byte at a time must give the same result as the one-call form,
        // including for the 131-byte keys, which are longer than a block.
        ZevoStd::HmacSha256 streamed(c.key);
        for (char ch : c.message) streamed.update(&ch, 1);
        EXPECT_EQ(sha256_to_hex(streamed.finish()), c.mac) << c.message;
    }
}

TEST(HmacSha256, KeyLengthRules) {
    // A key of at most 64 bytes is zero-padded, so trailing zero bytes do not
    // change it; a longer one is replaced by its digest.
    const std::string msg = "message";
    const std::string k64(64, 'k');
    EXPECT_EQ(ZevoStd::hmac_sha256_digest("", msg), ZevoStd::hmac_sha256_digest(std::string(64, '\0'), msg));
    EXPECT_EQ(ZevoStd::hmac_sha256_digest("ab", msg), ZevoStd::hmac_sha256_digest(std::string("ab\0\0", 4), msg));
    // 65 is the first length that is hashed; its 32-byte digest then serves as the key and is
    // zero-padded like any short one.
    const std::string k65(65, 'k');
    const ZevoStd::Sha256Digest d = ZevoStd::sha256_digest(k65);
    const std::string hashed(reinterpret_cast<const char*>(d.data()), d.size());
    EXPECT_EQ(ZevoStd::hmac_sha256_digest(k65, msg), ZevoStd::hmac_sha256_digest(hashed, msg));
    // If a long key were merely cut to 64 bytes, k65 would become k64 and these two would be
    // equal.
    EXPECT_NE(ZevoStd::hmac_sha256_digest(k64, msg), ZevoStd::hmac_sha256_digest(k65, msg));
}

}  // namespace
