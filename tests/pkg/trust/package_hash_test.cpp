// The canonical package hash: fixed digests, what counts and in which
// order, the one-file form, and the 16-digit fallback.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/digests.h"
#include "pkg_test_support.h"
#include "trust/package_hash.h"

namespace {

using namespace pkg_test;
using Files = std::vector<std::pair<std::string, std::string>>;

const std::string kEmpty = "a7b54d0fa5a371c583f5db92331aae19e496fbe4486bcc308aec8313c3a2b4ed";
const std::string kOnlyXabc = "38ad725d81a0102767247680e7dceadffff692127d5fcd99033cf01c3768f789";

std::string hash_of(const Scratch& s, const std::string& folder, const Files& files) {
    fs::create_directories(s.root() / folder);
    for (const auto& [path, bytes] : files) s.write(folder + "/" + path, bytes);
    return ZevoPkg::package_hash(s.root() / folder);
}

TEST(PkgCanonicalHash, FolderTable) {
    Scratch s;
    EXPECT_EQ(ZevoPkg::package_hash(s.root() / "missing"), kEmpty);
    const Files base = {{"x", "abc"}};
    struct Case {
        const char* label;
        Files files;
        bool same_as_base;
    } cases[] = {
        {"empty folder", {}, false},
        {"base", base, true},
        {"signature at the top", {{"x", "abc"}, {"zevo.pkg.sig", "sig"}}, true},
        {"bundle at the top", {{"x", "abc"}, {"package.zevobundle.json", "{}"}}, true},
        {"bundle deep down", {{"x", "abc"}, {"a/b/package.zevobundle.json", "{}"}}, false},
        {"signature deep down", {{"x", "abc"}, {"a/zevo.pkg.sig", "sig"}}, false},
        {"signature in another case", {{"x", "abc"}, {"Zevo.pkg.sig", "sig"}}, false},
        {"CR LF", {{"x", "abc\r\n"}}, false},
        {"LF", {{"x", "abc\n"}}, false},
        {"moved into a folder", {{"d/x", "abc"}}, false},
        {"renamed", {{"y", "abc"}}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string h = hash_of(s, "c" + std::to_string(n++), c.files);
        EXPECT_EQ(h == kOnlyXabc, c.same_as_base) << c.label;
    }
    EXPECT_EQ(hash_of(s, "empty", {}), kEmpty);
    // The folder's own name never counts; an empty subfolder adds nothing.
    fs::create_directories(s.root() / "other-name/sub");
    EXPECT_EQ(hash_of(s, "other-name", base), kOnlyXabc);
    // CR LF and LF differ from each other too.
    EXPECT_NE(hash_of(s, "crlf", {{"x", "a\r\n"}}), hash_of(s, "lf", {{"x", "a\n"}}));
    // Swapped contents change the hash; equal bytes at two paths both count.
    EXPECT_NE(hash_of(s, "ab", {{"a", "1"}, {"b", "2"}}), hash_of(s, "ba", {{"a", "2"}, {"b", "1"}}));
    EXPECT_NE(hash_of(s, "twice", {{"a", "1"}, {"b", "1"}}), hash_of(s, "once", {{"a", "1"}}));
}

TEST(PkgCanonicalHash, LinksSingleFilesAndLargeFiles) {
    Scratch s;
    const std::string plain = hash_of(s, "p", {{"x", "abc"}});
    // A link to a folder is not walked into but counts as its target
    // text, in its place in the order; a link to a file counts as the file.
    s.write("outside/y", "hidden");
    const std::string target = (s.root() / "outside").string();
    fs::create_directory_symlink(target, s.root() / "p/dir");
    const std::string with_link = ZevoPkg::sha256_text("zevo-package-sha256-v1\nlink:dir\ntarget:" + target +
                                                       "\npath:x\nsize:3\nabc\n");
    EXPECT_EQ(ZevoPkg::package_hash(s.root() / "p"), with_link);
    EXPECT_NE(with_link, plain);
    fs::remove(s.root() / "p/dir");
    fs::create_symlink(s.root() / "outside/y", s.root() / "p/y");
    EXPECT_EQ(ZevoPkg::package_hash(s.root() / "p"), hash_of(s, "q", {{"x", "abc"}, {"y", "hidden"}}));

    // One file: its own name, no names left out.
    EXPECT_EQ(ZevoPkg::package_hash(s.root() / "p/x"), kOnlyXabc);
    s.write("sig/zevo.pkg.sig", "abc");
    EXPECT_EQ(ZevoPkg::package_hash(s.root() / "sig/zevo.pkg.sig"),
              ZevoPkg::sha256_text("zevo-package-sha256-v1\npath:zevo.pkg.sig\nsize:3\nabc\n"));
    EXPECT_EQ(ZevoPkg::file_content_hash(s.root() / "p/x", "zevo-tool-policy-sha256-v1"),
              ZevoPkg::sha256_text("zevo-tool-policy-sha256-v1\npath:x\nsize:3\nabc\n"));

    // Streamed files give the digest of the whole text.
    const std::string big(5 * 1024 * 1024 + 7, 'z');
    s.write("big/a.bin", big);
    EXPECT_EQ(ZevoPkg::package_hash(s.root() / "big"),
              ZevoPkg::sha256_text("zevo-package-sha256-v1\npath:a.bin\nsize:" + std::to_string(big.size()) + "\n" +
                                   big + "\n"));
}

// The records are joined by line feeds, so a name holding one could spell
// out other records: one file named "a\nsize:1\nX\npath:b" holding "Y"
// would hash as files a (X) and b (Y). Such names are refused, whatever
// control byte they hold; what a publish or install of one does is refuse.
TEST(PkgCanonicalHash, PathsWithControlBytesAreRefused) {
    Scratch s;
    const std::string two = hash_of(s, "two", {{"a", "X"}, {"b", "Y"}});
    EXPECT_EQ(two, ZevoPkg::sha256_text("zevo-package-sha256-v1\npath:a\nsize:1\nX\npath:b\nsize:1\nY\n"));
    for (const std::string& name : {std::string("a\nsize:1\nX\npath:b"), std::string("tab\there"),
                                    std::string("cr\r"), std::string("del\x7f"), std::string("bell\x07")}) {
        const std::string folder = "odd" + std::to_string(name.size());
        s.write(folder + "/sub/" + name, "Y");
        try {
            const std::string hash = ZevoPkg::package_hash(s.root() / folder);
            ADD_FAILURE() << "hashed as " << hash;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("' holds a control character"), std::string::npos) << e.what();
        }
    }
    // A link to a folder whose target text holds one.
    s.write("linked/x", "1");
    fs::create_directory_symlink(s.root() / "two", s.root() / "two\nside");
    fs::create_directory_symlink(s.root() / "two\nside", s.root() / "linked/dir");
    EXPECT_THROW(ZevoPkg::package_hash(s.root() / "linked"), std::runtime_error);

    // Publishing it fails and leaves no trace in the registry.
    s.write("odd/zevo.pkg.json", "{\"name\": \"odd\", \"version\": \"1.0.0\"}");
    s.write("odd/a\nsize:1\nX\npath:b", "Y");
    clear_zevo_environment();
    InFolder in(s.root());
    const PkgRun r = run_entry({"publish", "odd"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("refusing to hash package"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(s.root() / "registry/odd"));
}

class WithoutSha256 {
public:
    WithoutSha256() { ZevoPkg::set_package_sha256_unavailable_for_testing(true); }
    ~WithoutSha256() { ZevoPkg::set_package_sha256_unavailable_for_testing(false); }
};

TEST(PkgCanonicalHash, Fallback) {
    EXPECT_NE(ZevoPkg::kFallbackHashBasis, 0xcbf29ce484222325ull);
    EXPECT_EQ(ZevoPkg::fallback_hash64(""), ZevoPkg::kFallbackHashBasis);
    // One hash continues over several runs.
    EXPECT_EQ(ZevoPkg::fallback_hash64("cd", ZevoPkg::fallback_hash64("ab")), ZevoPkg::fallback_hash64("abcd"));
    std::uint64_t step = ZevoPkg::kFallbackHashBasis;
    step = (step ^ 'a') * 0x100000001b3ull;
    EXPECT_EQ(ZevoPkg::fallback_hash64("a"), step);

    Scratch s;
    s.write("p/x", "abc");
    s.write("p/zevo.pkg.sig", "left out");
    WithoutSha256 fallback;
    EXPECT_EQ(ZevoPkg::package_hash(s.root() / "p"), ZevoPkg::hex64(ZevoPkg::fallback_hash64("xabc")));
    EXPECT_EQ(ZevoPkg::package_hash(s.root() / "p/x"), ZevoPkg::hex64(ZevoPkg::fallback_hash64("abc")));
    EXPECT_EQ(ZevoPkg::package_hash(s.root() / "missing"), ZevoPkg::hex64(ZevoPkg::kFallbackHashBasis));
    EXPECT_EQ(ZevoPkg::file_content_hash(s.root() / "p/x", "label"),
              ZevoPkg::hex64(ZevoPkg::fallback_hash64("label\npath:x\nsize:3\nabc\n")));
}

}  // namespace
