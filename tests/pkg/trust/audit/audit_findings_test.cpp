// The finding list and the manifest path forms the audit compares.
#include <gtest/gtest.h>

#include <string>

#include "trust/audit/audit.h"

namespace {

using ZevoPkg::AuditFindings;

// A null list must be accepted and ignored. Two equal findings stay two entries, as nothing is
// merged.
TEST(PkgAuditFindings, RecordAppendsCopiesAndIgnoresANullList) {
    ZevoPkg::record_audit_finding(nullptr, "k", "[audit] m", "f", 1);
    AuditFindings list;
    ZevoPkg::record_audit_finding(&list, "k", "[audit] m", "f", 3);
    ZevoPkg::record_audit_finding(&list, "k", "[audit] m", "f", 3);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].kind, "k");
    EXPECT_EQ(list[1].message, "[audit] m");
    EXPECT_EQ(list[1].file, "f");
    EXPECT_EQ(list[1].line, 3);
}

TEST(PkgAuditFindings, ManifestPathsNormaliseLexically) {
    struct Case {
        const char* path;
        const char* normal;
        bool parent_ref;
    };
    // Backslashes count as separators. The parent check looks at the path as written:
    // plugins/x/../a.zevo-plugin.json normalises to a path without "..", yet is still flagged.
    // Only a whole ".." component counts, so "..a" and "b.." are ordinary names. A leading ".."
    // has nothing to cancel and stays, and an absolute path stays absolute.
    const Case cases[] = {
        {"./plugins/a.zevo-plugin.json", "plugins/a.zevo-plugin.json", false},
        {"plugins\\a.zevo-plugin.json", "plugins/a.zevo-plugin.json", false},
        {"plugins/x/../a.zevo-plugin.json", "plugins/a.zevo-plugin.json", true},
        {"plugins\\x\\..\\a.zevo-plugin.json", "plugins/a.zevo-plugin.json", true},
        {"/nowhere/at/all/./a.json", "/nowhere/at/all/a.json", false},
        {"../a", "../a", true},
        {"a/../b", "b", true},
        {"a/b", "a/b", false},
        {"..a", "..a", false},
        {"x/..a/b..", "x/..a/b..", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZevoPkg::normalized_relative_manifest_path(c.path), c.normal) << c.path;
        EXPECT_EQ(ZevoPkg::path_contains_parent_ref(c.path), c.parent_ref) << c.path;
    }
}

}  // namespace
