// Package code the package manager runs (tests, the main script, profiles,
// benchmarks) never sees the signing and registry secrets of the command
// that started it; settings that are not secret still reach it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixtures.h"
#include "pkg_test_support.h"
#include "support/command_harness.h"

namespace {

using pkg_test::Scratch;

const std::string kPrintEnvironment =
    "for name in [\"ZEVO_SIGNING_KEY\", \"ZEVO_SIGNING_PRIVATE_KEY\", \"ZEVO_REGISTRY_TOKEN\", "
    "\"ZEVO_SIGNING_KEY_ID\"] do\n"
    "  print(name, \"=\", env_get(name, \"(unset)\"))\n"
    "end\n";

TEST(PkgEngineSecrets, PackageCodeCannotReadThem) {
    Scratch s;
    s.write("pkg/zevo.pkg.json", "{\"name\": \"pkg\", \"version\": \"1.0.0\", \"main\": \"main.zevo\"}");
    s.write("pkg/main.zevo", kPrintEnvironment);
    // A failing test shows its output.
    s.write("pkg/tests/env.zevo", kPrintEnvironment + "missing_function(1)\n");
    std::vector<std::string> env = pkg_test::real_engine_env();
    env.insert(env.end(), {"ZEVO_SIGNING_KEY=shared-secret-1", "ZEVO_SIGNING_PRIVATE_KEY=/secret/key.pem",
                           "ZEVO_REGISTRY_TOKEN=registry-secret-2", "ZEVO_SIGNING_KEY_ID=team"});
    const std::string seen =
        "ZEVO_SIGNING_KEY=(unset)\nZEVO_SIGNING_PRIVATE_KEY=(unset)\nZEVO_REGISTRY_TOKEN=(unset)\n"
        "ZEVO_SIGNING_KEY_ID=team\n";
    const std::vector<std::vector<std::string>> commands = {{"test", "pkg", "--no-jit"}, {"run", "pkg"}};
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        const pkg_test::CommandResult r = pkg_test::run_pkg_command(s.root(), command, env);
        EXPECT_NE(r.out.find(seen), std::string::npos) << r.out << r.err;
        for (const char* secret : {"shared-secret-1", "/secret/key.pem", "registry-secret-2"}) {
            EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
            EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
        }
    }
}

}  // namespace
