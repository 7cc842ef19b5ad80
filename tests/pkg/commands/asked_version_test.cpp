// Install and restore report success only for what was asked: the exact
// version (or one satisfying the range) of the package named, with the
// content the lock file records. The same hostile registry is played by a
// folder and by the loopback HTTP stand-in; each serves packages under
// versions and names that are not theirs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pkg_test_support.h"
#include "registry/package_bundles.h"
#include "support/fake_registry.h"
#include "trust/package_hash.h"
#include "trust/package_signature.h"

namespace {

using namespace pkg_test;
namespace fs = std::filesystem;

const std::string kProject = "{\n  \"name\": \"app\",\n  \"dependencies\": {}\n}\n";

std::string recorded(const std::string& spec) {
    return "{\n  \"name\": \"app\",\n  \"dependencies\": {\n    \"demo\": \"" + spec + "\"\n  }\n}\n";
}

std::string index_of(const std::vector<std::string>& versions) {
    std::string out = "{\n  \"packages\": [\n";
    for (std::size_t i = 0; i < versions.size(); ++i)
        out += "    {\"name\":\"demo\",\"version\":\"" + versions[i] + "\",\"bundle\":\"demo/" + versions[i] +
               "/package.zevobundle.json\"}" + (i + 1 < versions.size() ? ",\n" : "\n");
    return out + "  ]\n}\n";
}

// One registry, as a folder (ZEVO_REGISTRY) or over HTTP, holding what the
// test puts under each version.
class Registry {
public:
    Registry(const Scratch& s, bool http) : s_(s), http_(http) {
        if (http_) use_loopback_without_proxy();
        fs::remove_all(s_.root() / "registry");
        fs::create_directories(s_.root() / "registry");
    }
    const char* label() const { return http_ ? "http" : "folder"; }
    std::vector<std::string> env() const {
        if (http_) return {"ZEVO_REGISTRY_URL=" + server_.url()};
        return {"ZEVO_REGISTRY=" + (s_.root() / "registry").string()};
    }
    // The index lists `versions`; with `rebuilt` a folder registry has none
    // written and rebuilds its own.
    void index(const std::vector<std::string>& versions, bool rebuilt = false) {
        if (http_) {
            server_.serve("/index.json", index_of(versions));
        } else if (!rebuilt) {
            s_.write("registry/index.json", index_of(versions));
        }
    }
    // Serves a signed package with this manifest name and version under
    // demo@`at`.
    void put(const std::string& at, const std::string& name, const std::string& version,
             const std::string& code = "print(1)\n") {
        const fs::path made = s_.root() / "made" / at;
        fs::remove_all(made);
        s_.write("made/" + at + "/zevo.pkg.json", "{\"name\": \"" + name + "\", \"version\": \"" + version + "\"}");
        s_.write("made/" + at + "/src/demo.zevo", code);
        ASSERT_TRUE(ZevoPkg::write_package_signature(made));
        if (http_) {
            std::string bundle;
            ASSERT_TRUE(ZevoPkg::package_bundle_text(made, bundle));
            server_.serve("/demo/" + at + "/package.zevobundle.json", bundle);
        } else {
            fs::remove_all(s_.root() / "registry/demo" / at);
            fs::create_directories(s_.root() / "registry/demo");
            fs::copy(made, s_.root() / "registry/demo" / at, fs::copy_options::recursive);
        }
    }

private:
    const Scratch& s_;
    bool http_;
    FakeRegistry server_;
};

class PkgAskedVersion : public ::testing::Test {
protected:
    void SetUp() override {
        clear_zevo_environment();
        s_.write("app/zevo.pkg.json", kProject);
    }
    fs::path app() const { return s_.root() / "app"; }
    Scratch s_;
};

// The version asked for is not there (or only in a stopped publish's
// staging folder): an error naming the versions there are, and nothing
// installed or recorded.
TEST_F(PkgAskedVersion, MissingExactVersionNamesTheVersionsThereAre) {
    for (const bool http : {false, true}) {
        Registry registry(s_, http);
        SCOPED_TRACE(registry.label());
        for (const char* v : {"1.10.0", "1.0.0", "1.9.0"}) registry.put(v, "demo", v);
        s_.write("registry/demo/.zevo_stage_a1b2/zevo.pkg.json", "{\"name\": \"demo\", \"version\": \"9.9.9\"}");
        registry.index({"1.0.0", "1.10.0", "1.9.0"}, true);
        for (const char* asked : {"demo@9.9.9", "demo@1.5.0"}) {
            const PkgRun r = run_zevopkg(app(), {"install", asked}, registry.env());
            EXPECT_EQ(r.status, 1) << asked;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string("[error] registry package not found: ") + asked +
                                 " (the registry holds 1.0.0, 1.9.0, 1.10.0)\n");
            EXPECT_EQ(s_.read("app/zevo.pkg.json"), kProject);
            EXPECT_FALSE(fs::exists(app() / "packages/demo"));
        }
        // A version that is there still installs.
        const PkgRun r = run_zevopkg(app(), {"install", "demo@1.9.0"}, registry.env());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(s_.read("app/zevo.pkg.json"), recorded("registry:demo@1.9.0"));
        fs::remove_all(app() / "packages");
        s_.write("app/zevo.pkg.json", kProject);
    }
}

// A registry that answers with another version or another package is
// refused before anything lands or is recorded, over both transports, for
// exact versions, ranges and bare names alike.
TEST_F(PkgAskedVersion, SubstitutedVersionsAndPackagesAreRefused) {
    struct Case {
        const char* label;
        std::string asked, served_name, served_version;  // served under demo@1.1.0 (1.0.0 for "another package")
        std::string err;                                 // empty: installed
    } cases[] = {
        {"older version for an exact one", "demo@1.1.0", "demo", "1.0.0",
         "refusing to install demo@1.1.0: the registry served demo@1.0.0"},
        {"another package", "demo@1.0.0", "other", "1.0.0",
         "refusing to install demo@1.0.0: the registry served other@1.0.0"},
        {"older version for a range", "demo@^1.1", "demo", "1.0.0",
         "refusing to install demo@1.1.0: the registry served demo@1.0.0"},
        {"older version for a bare name", "demo", "demo", "1.0.0",
         "refusing to install demo@1.1.0: the registry served demo@1.0.0"},
        {"what was asked", "demo@1.1.0", "demo", "1.1.0", ""},
    };
    for (const bool http : {false, true}) {
        for (const Case& c : cases) {
            Registry registry(s_, http);
            SCOPED_TRACE(std::string(registry.label()) + ": " + c.label);
            const bool other = c.served_name != "demo";
            registry.put("1.0.0", other ? c.served_name : "demo", "1.0.0");
            registry.put("1.1.0", "demo", c.served_version);
            registry.index({"1.0.0", "1.1.0"});
            s_.write("app/zevo.pkg.json", kProject);
            fs::remove_all(app() / "packages");
            const PkgRun r = run_zevopkg(app(), {"install", c.asked}, registry.env());
            if (c.err.empty()) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(s_.read("app/zevo.pkg.json"), recorded("registry:demo@1.1.0"));
                EXPECT_EQ(s_.read("app/packages/demo/zevo.pkg.json"), s_.read("made/1.1.0/zevo.pkg.json"));
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err, "[error] " + c.err + "\n");
                EXPECT_EQ(s_.read("app/zevo.pkg.json"), kProject);
                EXPECT_FALSE(fs::exists(app() / "packages/demo"));
                EXPECT_FALSE(fs::exists(app() / "packages/other"));
            }
        }
    }
}

// Restore installs the locked version with the locked content or fails, and
// a store copy changed after locking (verify's [changed]) is fetched again.
TEST_F(PkgAskedVersion, RestoreHoldsToTheLock) {
    struct Case {
        const char* label;
        std::string served_version, code;  // what the registry serves under demo@1.1.0 at restore
        bool keep_changed_store;           // the store keeps an edited copy instead of none
        std::string err;                   // empty: restored
    } cases[] = {
        {"locked package", "1.1.0", "print(1)\n", false, ""},
        {"changed store copy", "1.1.0", "print(1)\n", true, ""},
        {"older version served", "1.0.0", "print(1)\n", false,
         "refusing to install demo@1.1.0: the registry served demo@1.0.0"},
        {"other content served", "1.1.0", "print(\"evil\")\n", true, "refusing to install demo@1.1.0: it hashes "},
    };
    for (const bool http : {false, true}) {
        for (const Case& c : cases) {
            Registry registry(s_, http);
            SCOPED_TRACE(std::string(registry.label()) + ": " + c.label);
            registry.put("1.0.0", "demo", "1.0.0");
            registry.put("1.1.0", "demo", "1.1.0");
            registry.index({"1.0.0", "1.1.0"});
            fs::remove_all(app() / "packages");
            fs::remove(app() / "zevo.lock.json");
            s_.write("app/zevo.pkg.json", kProject);
            ASSERT_EQ(run_zevopkg(app(), {"install", "demo@1.1.0"}, registry.env()).status, 0);
            ASSERT_EQ(run_zevopkg(app(), {"lock"}, registry.env()).status, 0);
            const std::string locked = ZevoPkg::package_hash(app() / "packages/demo");
            const std::string lock = s_.read("app/zevo.lock.json");

            registry.put("1.1.0", "demo", c.served_version, c.code);
            if (c.keep_changed_store) {
                s_.write("app/packages/demo/src/demo.zevo", "print(\"edited\")\n");
                const PkgRun v = run_zevopkg(app(), {"verify"}, registry.env());
                EXPECT_EQ(v.status, 1);
                EXPECT_NE(v.out.find("[changed] demo@1.1.0 expected " + locked), std::string::npos) << v.out;
            } else {
                fs::remove_all(app() / "packages/demo");
            }
            const std::string before = s_.read("app/packages/demo/src/demo.zevo");
            const PkgRun r = run_zevopkg(app(), {"restore"}, registry.env());
            EXPECT_EQ(s_.read("app/zevo.lock.json"), lock);
            EXPECT_EQ(s_.read("app/zevo.pkg.json"), recorded("registry:demo@1.1.0"));
            if (c.err.empty()) {
                EXPECT_EQ(r.status, 0) << r.out << r.err;
                EXPECT_NE(r.out.find("[install] demo@1.1.0 from demo@1.1.0\n"), std::string::npos) << r.out;
                EXPECT_EQ(ZevoPkg::package_hash(app() / "packages/demo"), locked);
                const PkgRun v = run_zevopkg(app(), {"verify"}, registry.env());
                EXPECT_EQ(v.status, 0) << v.out << v.err;
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out.find("[OK]"), std::string::npos) << r.out;
                EXPECT_NE(r.err.find("[error] " + c.err), std::string::npos) << r.err;
                EXPECT_NE(r.err.find("[error] restore failed to install dependencies\n"), std::string::npos);
                // Nothing was put in place of what the store held.
                EXPECT_EQ(s_.read("app/packages/demo/src/demo.zevo"), before);
            }
        }
    }
}

}  // namespace
