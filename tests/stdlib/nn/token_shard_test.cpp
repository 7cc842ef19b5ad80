// Shard scanning in both modes, the read-back hash and the id writer, plus
// the shared readers of the tokenizer and dataset builtins. Fixtures are
// built here byte by byte with a FNV-1a of the test's own.

#include "stdlib/nn/token_shard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "stdlib/host/host_test_util.h"
#include "stdlib/nn/tokdata_common.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace {

using ZevoStd::dataset_scan_file;
using ZevoStd::TokDataDatasetMetadata;

// Each byte is xored in before the multiply, and the product wraps modulo 2^64. The loop variable
// is unsigned char because a signed byte such as 0x80 would sign-extend and disturb the upper bits
// of h. An empty string returns the starting constant, which is what the zero-length prefix case
// further down compares with.
std::uint64_t fnv(const std::string& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Appends the low n bytes of v, lowest first, and drops whatever lies above them: le(out, 256, 4)
// adds 00 01 00 00.
void le(std::string& out, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i, v >>= 8) out.push_back(static_cast<char>(v & 0xff));
}

// Serialises to a 32-byte header, 4 bytes per id and an 8-byte footer, so n ids take 40 + 4n
// bytes. The header fields are written as given, without checking them against each other, which
// lets a test place one wrong value beside a footer that still matches.
struct Shard {
    std::string magic = "ZEVODAT1";
    std::uint64_t version = 1, header = 32, flags = 0, vocab = 256;
    std::int64_t count = -1;  // -1: the number of ids
    std::vector<std::uint32_t> ids;

    std::string bytes() const {
        std::string out = magic;
        le(out, version, 4);
        le(out, header, 4);
        le(out, count < 0 ? ids.size() : static_cast<std::uint64_t>(count), 8);
        le(out, vocab, 4);
        le(out, flags, 4);
        for (std::uint32_t id : ids) le(out, id, 4);
        // The hash is computed before le touches out, so the footer covers the header and the ids
        // but not itself.
        le(out, fnv(out), 8);
        return out;
    }
};

// Turns a refusal into its message so that success and failure compare as strings. Just JitThrow
// is caught; another exception type escapes and fails the test.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const JitThrow& e) {
        return e.message;
    }
    return "no error";
}

class ShardScan : public ::testing::Test {
protected:
    // The name is fixed, so a path from put stands for the latest shard and has to be scanned
    // before the next put.
    std::string put(const std::string& bytes) { return dir_.put("s.bin", bytes); }
    std::string scan(const std::string& bytes, bool verify) {
        const std::string p = put(bytes);
        return error_of([&] { dataset_scan_file(p, verify, "dataset_open", 3); });
    }
    host_test::ScratchDir dir_;
};

TEST_F(ShardScan, ValidShardsGiveTheirHeaderAndFooterInBothModes) {
    for (std::size_t n : {0u, 1u, 16384u, 70000u}) {
        Shard s;
        s.vocab = 70001;
        // The ids run from n down to 1, so the largest is 70000, one below the vocabulary size of
        // 70001. The counts cover an empty payload, one of exactly 65536 bytes and one of 280000
        // bytes.
        for (std::size_t i = 0; i < n; ++i) s.ids.push_back(static_cast<std::uint32_t>(n - i));
        const std::string bytes = s.bytes();
        const std::string p = put(bytes);
        for (bool verify : {true, false}) {
            const TokDataDatasetMetadata m = dataset_scan_file(p, verify, "dataset_open", 1);
            EXPECT_EQ(m.token_count, n);
            EXPECT_EQ(m.vocab_size, 70001u);
            EXPECT_EQ(m.file_bytes, 40 + 4 * n);
            // Both modes must return the same footer here, since the stored hash and a fresh one
            // agree on an undamaged shard.
            EXPECT_EQ(m.checksum, fnv(bytes.substr(0, bytes.size() - 8))) << n << " " << verify;
        }
    }
}

TEST_F(ShardScan, DamagedShardsAreRefusedInOrder) {
    Shard good;
    good.ids = {1, 2, 255};
    std::string flipped = good.bytes();
    flipped[32] ^= 1;  // id 1 becomes 0: still in the vocabulary
    // The vocabulary is 256, so 255 in the good shard is the largest valid id and 256 the first
    // invalid one. Count and footer are rebuilt from the longer list, which leaves the id as the
    // sole fault.
    Shard oov = good;
    oov.ids.push_back(256);
    struct Case {
        std::string bytes;
        std::string full, quick;
    };
    // Edits a copy of the good shard and serialises afterwards, so the footer matches the edited
    // header and the expected refusal comes from the header field itself.
    auto with = [&](auto edit) {
        Shard s = good;
        edit(s);
        return s.bytes();
    };
    const std::string ok = "no error";
    // The good shard has 52 bytes. 39 bytes is one short of the smallest shard, and a count of 2
    // would need 48. The count 4294967296 disagrees with the file size too, yet the dimension
    // message is expected, so that check has to come before the size comparison. The last two rows
    // damage the payload alone, which the quick mode lets through.
    const Case cases[] = {
        {good.bytes().substr(0, 39), "shard is truncated", "shard is truncated"},
        {good.bytes() + "x", "shard size does not match its token count", "shard size does not match its token count"},
        {with([](Shard& s) { s.magic = "ZEVODAT2"; }), "invalid shard magic", "invalid shard magic"},
        {with([](Shard& s) { s.version = 2; }), "unsupported shard version or flags", "unsupported shard version or flags"},
        {with([](Shard& s) { s.header = 40; }), "unsupported shard version or flags", "unsupported shard version or flags"},
        {with([](Shard& s) { s.flags = 1; }), "unsupported shard version or flags", "unsupported shard version or flags"},
        {with([](Shard& s) { s.vocab = 255; }), "invalid shard dimensions or vocabulary", "invalid shard dimensions or vocabulary"},
        {with([](Shard& s) { s.vocab = 16777217; }), "invalid shard dimensions or vocabulary", "invalid shard dimensions or vocabulary"},
        {with([](Shard& s) { s.count = 4294967296; }), "invalid shard dimensions or vocabulary", "invalid shard dimensions or vocabulary"},
        {with([](Shard& s) { s.count = 2; }), "shard size does not match its token count", "shard size does not match its token count"},
        {oov.bytes(), "shard contains an out-of-vocabulary token ID", ok},
        {flipped, "shard checksum mismatch", ok},
    };
    for (const Case& c : cases) {
        const std::string full = c.full == ok ? ok : "dataset_open(): " + c.full;
        const std::string quick = c.quick == ok ? ok : "dataset_open(): " + c.quick;
        EXPECT_EQ(scan(c.bytes, true), full);
        EXPECT_EQ(scan(c.bytes, false), quick);
    }
    // The quick mode hands back the stored footer, not a fresh hash.
    const std::string p = put(flipped);
    // 44 is the 32-byte header plus three ids. The flip left the footer untouched, so it still
    // holds the hash of the unflipped bytes.
    EXPECT_EQ(dataset_scan_file(p, false, "x", 1).checksum, fnv(good.bytes().substr(0, 44)));
}

TEST_F(ShardScan, AnIdInTheLastChunkOfManyIsChecked) {
    Shard s;
    s.vocab = 300;
    // 299 is the largest id allowed with a vocabulary of 300. The footer is computed with the bad
    // last id in place, so a scan that skipped the end of the payload could not fall back on a
    // checksum error.
    s.ids.assign(70000, 299);
    s.ids.back() = 300;
    EXPECT_EQ(scan(s.bytes(), true), "dataset_open(): shard contains an out-of-vocabulary token ID");
}

TEST_F(ShardScan, PathsAndFilesThatCannotBeRead) {
    EXPECT_EQ(error_of([&] { dataset_scan_file("", true, "dataset_next", 1); }), "dataset_next(): invalid path");
    const std::string missing = error_of([&] { dataset_scan_file(dir_.path("none"), false, "dataset_next", 1); });
    // rfind with position 0 is a starts-with test; the rest of the message is not pinned.
    EXPECT_EQ(missing.rfind("dataset_next(): cannot inspect shard: ", 0), 0u) << missing;
    const std::string folder = error_of([&] { dataset_scan_file(dir_.root(), true, "dataset_next", 1); });
    EXPECT_EQ(folder.rfind("dataset_next(): cannot inspect shard: ", 0), 0u) << folder;
}

TEST(ShardHashPrefix, HashesExactlyThePrefixOrRefuses) {
    host_test::ScratchDir dir;
    std::string bytes;
    // 31 is odd, so the low byte passes through 256 distinct values before repeating, half of them
    // with the high bit set.
    for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 31));
    const std::string p = dir.put("t", bytes);
    // 65536 and 65537 sit on either side of a 64 KiB boundary, and 200000 is the whole file. One
    // byte more must be refused instead of hashing what is there.
    for (std::uint64_t n : {0ull, 1ull, 65536ull, 65537ull, 200000ull})
        EXPECT_EQ(ZevoStd::dataset_hash_prefix(p, n, "dataset_pack_text", 1), fnv(bytes.substr(0, n))) << n;
    EXPECT_EQ(error_of([&] { ZevoStd::dataset_hash_prefix(p, 200001, "dataset_pack_text", 1); }),
              "dataset_pack_text(): truncated temporary shard");
    EXPECT_EQ(error_of([&] { ZevoStd::dataset_hash_prefix(dir.path("gone"), 1, "dataset_pack_text", 1); }),
              "dataset_pack_text(): cannot reopen temporary shard");
}

TEST(ShardAppend, WidensBytesAndStopsAtTheUint32Limit) {
    std::ostringstream out;
    std::vector<unsigned char> scratch(3, 0xee);  // stale content is overwritten
    const unsigned char bytes[] = {0, 0x7f, 0x80, 0xff, 'a', 'b'};
    // Five more ids reach 4294967295, the largest uint32, and are accepted. Six would make
    // 4294967296, and that refusal must leave both the count and the stream as they were.
    std::uint64_t count = 4294967290ull;
    ZevoStd::dataset_append_bytes(out, bytes, 5, scratch, count, "dataset_pack_text", 1);
    EXPECT_EQ(count, 4294967295ull);
    // The explicit length is needed because the literal contains null bytes and would otherwise
    // end at the first one.
    EXPECT_EQ(out.str(), std::string("\0\0\0\0\x7f\0\0\0\x80\0\0\0\xff\0\0\0a\0\0\0", 20));
    count = 4294967290ull;
    EXPECT_EQ(error_of([&] { ZevoStd::dataset_append_bytes(out, bytes, 6, scratch, count, "dataset_pack_text", 1); }),
              "dataset_pack_text(): token count exceeds the uint32 shard limit");
    EXPECT_EQ(count, 4294967290ull);
    EXPECT_EQ(out.str().size(), 20u);

    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    // A failed write must not count its ids: the value stays 7 and does not become 9.
    count = 7;
    EXPECT_EQ(error_of([&] { ZevoStd::dataset_append_bytes(broken, bytes, 2, scratch, count, "x", 1); }),
              "x(): failed writing token payload");
    EXPECT_EQ(count, 7u);
}

TEST(TokDataReaders, SafeIntegerTakesWholeNumbersInRange) {
    using ZevoStd::tokdata_safe_integer;
    EXPECT_EQ(tokdata_safe_integer("n", Value::number(3.0), "chunk_bytes", 1, 4194304, 1), 3u);
    // Negative zero equals 0 and so passes a minimum of 0.
    EXPECT_EQ(tokdata_safe_integer("n", Value::number(-0.0), "k", 0, 5, 1), 0u);
    EXPECT_EQ(tokdata_safe_integer("n", Value::number(9007199254740991.0), "seed", 0, 9007199254740991ull, 1),
              9007199254740991ull);
    const std::string range = "dataset_pack_text(): chunk_bytes must be an integer from 1 to 4194304";
    const std::string number = "dataset_pack_text(): chunk_bytes must be a number";
    // want refers to the two strings above, which outlive the table. Infinity and NaN are numbers,
    // so they get the range message, while true is not taken as 1.
    const struct {
        Value v;
        const std::string& want;
    } cases[] = {
        {Value::number(3.5), range},
        {Value::number(0), range},
        {Value::number(4194305), range},
        {Value::number(std::numeric_limits<double>::infinity()), range},
        {Value::number(std::nan("")), range},
        {Value::nil(), number},
        {Value::boolean(true), number},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { tokdata_safe_integer("dataset_pack_text", c.v, "chunk_bytes", 1, 4194304, 1); }),
                  c.want);
    }
}

TEST(TokDataReaders, OptionsPathsAndHex) {
    GCDict options;
    options.entries.emplace("flag", Value::boolean(true));
    options.entries.emplace("none", Value::nil());
    options.entries.emplace("one", Value::number(1));
    EXPECT_TRUE(ZevoStd::tokdata_option_bool("f", &options, "flag", false, 1));
    EXPECT_TRUE(ZevoStd::tokdata_option_bool("f", &options, "absent", true, 1));
    EXPECT_FALSE(ZevoStd::tokdata_option_bool("f", nullptr, "flag", false, 1));
    // A key that is present with nil is an error, whereas an absent key gives the default.
    // tokdata_dict_find keeps the same distinction by returning a non-null pointer for the nil
    // entry.
    EXPECT_EQ(error_of([&] { ZevoStd::tokdata_option_bool("f", &options, "none", false, 1); }),
              "f(): option none must be a bool");
    EXPECT_EQ(error_of([&] { ZevoStd::tokdata_option_bool("f", &options, "one", false, 1); }),
              "f(): option one must be a bool");
    EXPECT_NE(ZevoStd::tokdata_dict_find(&options, "none"), nullptr);
    EXPECT_EQ(ZevoStd::tokdata_dict_find(nullptr, "none"), nullptr);

    GCDict batch;
    batch.entries.emplace("batch", Value::number(1));
    // Names must match in full: batch is refused although batch_size starts with it.
    EXPECT_EQ(error_of([&] { ZevoStd::tokdata_validate_options("dataset_open", &batch, {"batch_size"}, 1); }),
              "dataset_open(): unknown option 'batch'");
    GCDict empty;
    EXPECT_EQ(error_of([&] { ZevoStd::tokdata_validate_options("dataset_open", &empty, {}, 1); }), "no error");

    const std::string invalid = "p(): invalid path";
    EXPECT_EQ(error_of([&] { ZevoStd::tokdata_validate_path("p", "", 1); }), invalid);
    // Without the length 3 the string would stop at the null byte and become the valid path "a".
    EXPECT_EQ(error_of([&] { ZevoStd::tokdata_validate_path("p", std::string("a\0b", 3), 1); }), invalid);
    EXPECT_EQ(error_of([&] { ZevoStd::tokdata_validate_path("p", std::string(32769, 'a'), 1); }), invalid);
    // 32768 bytes is the longest path accepted, and the bytes need not be valid UTF-8, as the next
    // line shows.
    EXPECT_EQ(error_of([&] { ZevoStd::tokdata_validate_path("p", std::string(32768, 'a'), 1); }), "no error");
    EXPECT_EQ(error_of([&] { ZevoStd::tokdata_validate_path("p", "\xff\xfe.bin", 1); }), "no error");

    EXPECT_EQ(ZevoStd::tokdata_hex64(0), "0000000000000000");
    EXPECT_EQ(ZevoStd::tokdata_hex64(~0ull), "ffffffffffffffff");
    EXPECT_EQ(ZevoStd::tokdata_hex64(0xabc), "0000000000000abc");
}

}  // namespace
