// Loading a plugin whose digest is checked: the file is held open from the
// digest to the load, so a library put in its place between the two steps
// (through the test seam that runs there) is never the one that runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/host/host_test_util.h"
#include "stdlib/host/plugin_manifest.h"
#include "stdlib/host/plugin_registry.h"
#include "vm/jit_throw.h"

namespace {

namespace fs = std::filesystem;

const std::string kPlugins = ZEVO_TEST_PLUGIN_DIR;

// The library that replaces the checked one, by rename: a new file in its place.
std::string g_replacement;
void swap_in_replacement(const std::string& path) {
    fs::copy_file(g_replacement, path + ".new");
    fs::rename(path + ".new", path);
}

class PluginLoadTest : public builtin_test::HeapTest {
protected:
    void TearDown() override {
        ZevoStd::plugin_before_library_open_for_tests = nullptr;
        builtin_test::HeapTest::TearDown();
    }

    Value load(const std::string& path, const std::string& digest) {
        return ZevoStd::plugin_load_checked(path, 1, "", "", digest, {}, {"log", "memory", "cancel"}, "", 0, 0);
    }

    host_test::ScratchDir dir;
};

TEST_F(PluginLoadTest, TheCheckedBytesAreTheBytesLoaded) {
    const std::string lib = dir.path("plugin.so");
    fs::copy_file(kPlugins + "/zp_good.so", lib);
    const std::string digest = ZevoStd::plugin_file_sha256(lib, 1, lib);

    g_replacement = kPlugins + "/zp_init_fails.so";
    ZevoStd::plugin_before_library_open_for_tests = swap_in_replacement;
    builtin_test::CaptureOut out;  // the plugin's log lines
    const Value handle = load(lib, digest);
    ZevoStd::plugin_before_library_open_for_tests = nullptr;
    const std::string text = handle.as_str();
    EXPECT_TRUE(text.ends_with(":good")) << text;
    EXPECT_TRUE(ZevoStd::plugin_registry_unload(ZevoStd::plugin_id_from_value("t", handle, 0, 1)));

    // The path now holds the other library, and the same digest refuses it.
    try {
        load(lib, digest);
        ADD_FAILURE() << "the swapped-in library passed the digest";
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "plugin_load_manifest(): sha256 mismatch for " + lib);
    }
}

// Only a regular file is digested: a device would be read forever and a
// FIFO would wait for a writer before the check could even start.
TEST_F(PluginLoadTest, ADigestIsTakenOnlyOfARegularFile) {
    const std::string fifo = dir.path("plugin.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string digest(64, 'a');
    for (const std::string& path : {std::string("/dev/zero"), fifo, dir.path("")}) {
        try {
            load(path, digest);
            ADD_FAILURE() << path << " loaded";
        } catch (const JitThrow& e) {
            EXPECT_EQ(e.message, "plugin_load_manifest(): system SHA256 tool failed") << path;
        }
    }
}

}  // namespace
