// The package root that doctor, quality and the pipelines read from a path
// argument.

#include <gtest/gtest.h>

#include <filesystem>

#include "pkg_test_support.h"
#include "tools/package_root.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::Scratch;

TEST(PkgPackageRoot, EmptyFileFolderAndMissingPaths) {
    Scratch s;
    const fs::path manifest = s.write("pkg/zevo.pkg.json", "{}\n");
    EXPECT_EQ(ZevoPkg::doctor_package_root(""), fs::current_path());
    EXPECT_EQ(ZevoPkg::doctor_package_root(manifest.string()), s.root() / "pkg");
    EXPECT_EQ(ZevoPkg::doctor_package_root((s.root() / "pkg").string()), s.root() / "pkg");
    {
        const fs::path was = fs::current_path();
        fs::current_path(s.root() / "pkg");
        EXPECT_EQ(ZevoPkg::doctor_package_root("zevo.pkg.json"), fs::path("."));
        fs::current_path(was);
    }
    // Neither made absolute nor normalised, existing or not.
    EXPECT_EQ(ZevoPkg::doctor_package_root("a/../b/"), fs::path("a/../b/"));
    EXPECT_EQ(ZevoPkg::doctor_package_root("missing.json"), fs::path("missing.json"));
}

}  // namespace
