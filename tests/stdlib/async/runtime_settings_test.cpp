#include "stdlib/async/runtime_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(RuntimeSettings, ExecutableIsTheRunningBinary) {
    // A bare argv[0] must not win over the real path of this binary.
    ZevoStd::set_runtime_executable("not-a-path");
    std::string exe = ZevoStd::runtime_executable();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(std::filesystem::path(exe).is_absolute());
    EXPECT_TRUE(std::filesystem::exists(exe));
}
