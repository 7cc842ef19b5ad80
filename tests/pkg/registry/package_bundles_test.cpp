// Package bundles: the writer's exact layout, the round trip of awkward
// bytes, the entry scanner's exact-form rule, and the extractor's refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/regex_wrapper.h"
#include "pkg_test_support.h"
#include "core/json_text.h"
#include "registry/package_bundles.h"
#include "registry/scan.h"

namespace {

using namespace pkg_test;
using ZevoPkg::extract_package_bundle;

std::string entry(const std::string& path, const std::string& content) {
    return "{\"path\":\"" + path + "\",\"content\":\"" + content + "\"}";
}

TEST(PkgBundles, WriterLayoutIsExact) {
    Scratch s;
    s.write("pkg/zevo.pkg.json", "{\"name\": \"my-pkg\", \"version\": \"2.0\"}");
    s.write("pkg/a/b.zevo", "b");
    s.write("pkg/a-b.zevo", "q\"\\\t\r\n\x01\xff");
    s.write("pkg/zevo.pkg.sig", "sig");
    s.write("pkg/old/package.zevobundle.json", "stale");
    s.write("pkg/package.zevobundle.json", "stale");
    ASSERT_TRUE(ZevoPkg::write_package_bundle(s.root() / "pkg"));
    // Only the root's own bundle is left out: one below it is a file of the
    // package, which its hash counts.
    EXPECT_EQ(s.read("pkg/package.zevobundle.json"),
              "{\n  \"name\": \"my_pkg\",\n  \"version\": \"2.0\",\n  \"files\": [\n"
              "    " + entry("a/b.zevo", "b") + ",\n"
              "    " + entry("a-b.zevo", "q\\\"\\\\\\t\\r\\n\x01\xff") + ",\n"
              "    " + entry("old/package.zevobundle.json", "stale") + ",\n"
              "    " + entry("zevo.pkg.json", "{\\\"name\\\": \\\"my-pkg\\\", \\\"version\\\": \\\"2.0\\\"}") + ",\n"
              "    " + entry("zevo.pkg.sig", "sig") + "\n"
              "  ]\n}\n");

    // Defaults: the folder's own name and 0.1.0; a manifest alone is one entry.
    s.write("my-app/zevo.pkg.json", "{}");
    std::string text;
    ASSERT_TRUE(ZevoPkg::package_bundle_text(s.root() / "my-app", text));
    EXPECT_EQ(text, "{\n  \"name\": \"my_app\",\n  \"version\": \"0.1.0\",\n  \"files\": [\n    " +
                        entry("zevo.pkg.json", "{}") + "\n  ]\n}\n");
    // No folder or no manifest: nothing written.
    EXPECT_FALSE(ZevoPkg::write_package_bundle(s.root() / "missing"));
    fs::create_directories(s.root() / "bare");
    EXPECT_FALSE(ZevoPkg::write_package_bundle(s.root() / "bare"));
    EXPECT_FALSE(fs::exists(s.root() / "bare/package.zevobundle.json"));
}

TEST(PkgBundles, RoundTripKeepsEveryByte) {
    Scratch s;
    const std::string awkward = std::string("say \"hi\"\\path\tcol\r\nline\n\x00\x1b[0m\xc3\xa9\xff", 27);
    s.write("pkg/zevo.pkg.json", "{\"name\": \"demo\"}");
    s.write("pkg/data/awkward.bin", awkward);
    s.write("pkg/big.txt", std::string(5 << 20, 'x') + "\"");
    ASSERT_TRUE(ZevoPkg::write_package_bundle(s.root() / "pkg"));
    s.write("out/old.txt", "gone afterwards");
    ASSERT_TRUE(extract_package_bundle(s.read("pkg/package.zevobundle.json"), s.root() / "out"));
    EXPECT_EQ(s.read("out/data/awkward.bin"), awkward);
    EXPECT_EQ(s.read("out/big.txt").size(), (5u << 20) + 1);
    EXPECT_EQ(s.read("out/zevo.pkg.json"), "{\"name\": \"demo\"}");
    EXPECT_FALSE(fs::exists(s.root() / "out/old.txt"));
}

TEST(PkgBundles, ScannerFindsOnlyTheCompactForm) {
    const std::string text = "[" + entry("a", "1") + ", {\"path\": \"b\",\"content\":\"2\"}, " +
                             "{\"path\":\"c\", \"content\":\"3\"}" + entry("d\\\\", "4\\\"") + "]";
    const std::vector<ZevoPkg::BundleEntry> found = ZevoPkg::bundle_entries(text);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].path, "a");
    EXPECT_EQ(found[1].path, "d\\\\");
    EXPECT_EQ(found[1].content, "4\\\"");
    // A backslash before the closing quote belongs to the path when only
    // that reading gives a whole entry, as the pattern's backtracking finds.
    const std::string one = entry("x\\", "y");
    const std::vector<ZevoPkg::BundleEntry> odd = ZevoPkg::bundle_entries(one);
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].path, "x\\");

    Scratch s;
    EXPECT_FALSE(extract_package_bundle("{\"files\": [{\"path\": \"zevo.pkg.json\", \"content\": \"{}\"}]}",
                                        s.root() / "t"));
    EXPECT_FALSE(extract_package_bundle("", s.root() / "never"));
    EXPECT_FALSE(fs::exists(s.root() / "never"));
}

// The scanner finds exactly what the bundle entry pattern finds, over every
// short sequence of the pieces that decide a match and longer drawn ones.
TEST(PkgBundles, ScannerAgreesWithThePattern) {
    const auto re = ZevoStd::cached_regex(R"re(\{"path":"((?:\\.|[^"])*)","content":"((?:\\.|[^"])*)"\})re");
    const std::vector<std::string> pieces = {"{\"path\":\"", "\",\"content\":\"", "\"}", "\\", "\"", "a", "}"};
    const auto compare = [&](const std::string& text) {
        std::vector<std::pair<std::string, std::string>> want, got;
        ZevoStd::RegexMatches matches(*re, text);
        while (matches.next()) want.emplace_back(matches.group(1), matches.group(2));
        for (const ZevoPkg::BundleEntry& e : ZevoPkg::bundle_entries(text)) got.emplace_back(e.path, e.content);
        ASSERT_EQ(got, want) << text;
    };
    std::vector<std::size_t> digits;
    for (std::size_t n = 0; n <= 5; ++n) {
        digits.assign(n, 0);
        for (;;) {
            std::string text;
            for (std::size_t d : digits) text += pieces[d];
            compare(text);
            if (HasFatalFailure()) return;
            std::size_t i = 0;
            while (i < n && ++digits[i] == pieces.size()) digits[i++] = 0;
            if (i == n) break;
        }
    }
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    for (int c = 0; c < 3000; ++c) {
        std::string text;
        for (int i = 0; i < 14; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            text += pieces[(state >> 33) % pieces.size()];
        }
        compare(text);
        if (HasFatalFailure()) return;
    }
}

TEST(PkgBundles, ManifestFoundThroughANormalisedPath) {
    Scratch s;
    const std::string text = "[" + entry("sub/../zevo.pkg.json", "{\\\"name\\\":\\\"x\\\"}") + "]";
    ASSERT_TRUE(extract_package_bundle(text, s.root() / "t"));
    EXPECT_EQ(s.read("t/zevo.pkg.json"), "{\"name\":\"x\"}");
    std::string manifest;
    ASSERT_TRUE(ZevoPkg::bundle_file_text(text, "zevo.pkg.json", manifest));
    EXPECT_EQ(manifest, "{\"name\":\"x\"}");
    // Every file is written, but without a manifest the unpacking fails.
    EXPECT_FALSE(extract_package_bundle("[" + entry("a.txt", "a") + "]", s.root() / "u"));
    EXPECT_EQ(s.read("u/a.txt"), "a");
}

// Resolution reads a package's dependencies from the bundle's first
// manifest entry; a second entry for the same file would install another.
TEST(PkgBundles, ASecondEntryForAPathStopsTheUnpacking) {
    Scratch s;
    for (const char* again : {"zevo.pkg.json", "./zevo.pkg.json", "sub/../zevo.pkg.json"}) {
        const std::string text = "[" + entry("zevo.pkg.json", "{\\\"dependencies\\\": {}}") + "," +
                                 entry(again, "{\\\"dependencies\\\": {\\\"evil\\\": \\\"1\\\"}}") + "]";
        EXPECT_FALSE(extract_package_bundle(text, s.root() / "t")) << again;
        EXPECT_EQ(s.read("t/zevo.pkg.json"), "{\"dependencies\": {}}") << again;
        std::string manifest;
        ASSERT_TRUE(ZevoPkg::bundle_file_text(text, "zevo.pkg.json", manifest));
        EXPECT_EQ(manifest, "{\"dependencies\": {}}");
    }
    // Other files repeated stop it too; distinct paths still unpack.
    EXPECT_FALSE(extract_package_bundle("[" + entry("zevo.pkg.json", "{}") + entry("a\\\\b", "1") + entry("a/b", "2") + "]",
                                        s.root() / "u"));
    EXPECT_TRUE(extract_package_bundle("[" + entry("zevo.pkg.json", "{}") + entry("a/b", "1") + entry("a/c", "2") + "]",
                                       s.root() / "v"));
}

// A bundle file is unpacked as a stream, its large contents a slice at a
// time: the files come out as from the bundle text held whole, escapes that
// straddle a slice (a surrogate pair of \\u escapes included) too.
TEST(PkgBundles, BundleFilesUnpackLikeBundleTexts) {
    Scratch s;
    std::string big;  // escaped, about 3 MB
    for (int i = 0; big.size() < (std::size_t{3} << 20); ++i)
        big += i % 7 == 0 ? "\\ud83d\\ude00" : i % 5 == 0 ? "\\n\\\"\\\\" : i % 3 == 0 ? "\\u00e9x" : "plain text ";
    const std::string text = "{\n  \"files\": [\n    " + entry("zevo.pkg.json", "{}") + ",\n    " + entry("src/big.txt", big) +
                             ",\n    " + entry("src/empty", "") + ",\n    " + entry("z\\\"q", "a\\\\") + "\n  ]\n}\n";
    s.write("bundle.json", text);
    ASSERT_TRUE(extract_package_bundle(text, s.root() / "whole"));
    ASSERT_TRUE(ZevoPkg::extract_package_bundle_file(s.root() / "bundle.json", s.root() / "streamed"));
    for (const char* f : {"zevo.pkg.json", "src/big.txt", "src/empty", "z\"q"})
        EXPECT_EQ(s.read(std::string("streamed/") + f), s.read(std::string("whole/") + f)) << f;
    EXPECT_EQ(s.read("streamed/src/big.txt"), ZevoPkg::json_unescape(big));

    // The same refusals: a hostile path, no manifest, an empty file.
    s.write("hostile.json", "[" + entry("zevo.pkg.json", "{}") + entry("../x", "evil") + "]");
    EXPECT_FALSE(ZevoPkg::extract_package_bundle_file(s.root() / "hostile.json", s.root() / "h"));
    EXPECT_FALSE(fs::exists(s.root() / "x"));
    s.write("bare.json", "[" + entry("a", "1") + "]");
    EXPECT_FALSE(ZevoPkg::extract_package_bundle_file(s.root() / "bare.json", s.root() / "b"));
    s.write("empty.json", "");
    EXPECT_FALSE(ZevoPkg::extract_package_bundle_file(s.root() / "empty.json", s.root() / "e"));
}

TEST(PkgBundles, HostilePathsStopTheUnpacking) {
    Scratch s;
    const std::vector<std::string> hostile = {"..",   "../x",   "/x",     "\\\\x",  "C:/x",    "C:\\\\x",
                                              "c:x",  "a/../../x", "a\\\\..\\\\..\\\\x", ".", "x\\u0000y",
                                              "a\\nsize:1", "tab\\tx", "bell\x07"};
    for (const std::string& path : hostile) {
        const fs::path target = s.root() / "box" / "t";
        const std::string text = "[" + entry("first.txt", "1") + "," + entry(path, "evil") + "," +
                                 entry("zevo.pkg.json", "{}") + "]";
        EXPECT_FALSE(extract_package_bundle(text, target)) << path;
        EXPECT_EQ(s.read("box/t/first.txt"), "1") << path;
        EXPECT_FALSE(fs::exists(target / "zevo.pkg.json")) << path;
        EXPECT_FALSE(fs::exists(s.root() / "box/x")) << path;
        EXPECT_FALSE(fs::exists(s.root() / "x")) << path;
    }
    // A file where a later entry needs a folder is a failed write, not a throw.
    EXPECT_FALSE(extract_package_bundle("[" + entry("a", "1") + entry("a/b", "2") + "]", s.root() / "w"));
}

TEST(PkgBundles, UrlNamesLatestForAnEmptyVersion) {
    clear_zevo_environment();
    EXPECT_EQ(ZevoPkg::registry_bundle_url({"foo", "1.0"}), "");
    EnvVar url("ZEVO_REGISTRY_URL", "http://h:1/r/");
    EXPECT_EQ(ZevoPkg::registry_bundle_url({"foo", ""}), "http://h:1/r/foo/latest/package.zevobundle.json");
    EXPECT_EQ(ZevoPkg::registry_bundle_url({"foo", "1.0"}), "http://h:1/r/foo/1.0/package.zevobundle.json");
}

}  // namespace
