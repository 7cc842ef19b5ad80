// The cuBLAS search order and binding, followed with a scripted loader.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "stdlib/cuda/cublas_binding.h"

namespace {

using ZevoStd::CublasBinding;

// Runs CublasBinding against a scripted environment, file set and library list, so the tests need
// no real cuBLAS. A test fills the fields of a ScriptedLoader first and then calls initialize(),
// which sees the machine through that loader. Opens, closes and file checks land in one shared
// log, and the tests compare it, together with the binding's public fields, against exact
// expectations. The stub functions give symbol() real addresses to hand out, and this object lends
// create_ok() a non-null handle.
int g_handle_object = 0;
int create_ok(ZevoCublasApi::cublasHandle_t* handle) {
    *handle = reinterpret_cast<ZevoCublasApi::cublasHandle_t>(&g_handle_object);
    return 0;
}
int destroy_ok(ZevoCublasApi::cublasHandle_t) { return 0; }
int sgemm_stub(ZevoCublasApi::cublasHandle_t, int, int, int, int, int, const float*, const float*, int, const float*,
               int, const float*, float*, int) {
    return 0;
}

// Libraries by name or path, each with the symbols it exports.
class ScriptedLoader final : public ZevoStd::CublasLoader {
public:
    std::map<std::string, std::string> env;
    std::string exe_dir = "/opt/zevo/bin";
    std::set<std::string> files;
    std::map<std::string, std::set<std::string>> libraries;
    // Opens, closes and file checks share one list, so comparing it whole proves their relative
    // order and also that nothing else was tried.
    std::vector<std::string> log;
    // Goes up on a successful open and down on close, so 0 at the end means that each loaded
    // library was released.
    int open_libraries = 0;

    std::optional<std::string> environment(const std::string& name) override {
        const auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    }
    std::string executable_directory() override { return exe_dir; }
    ZevoLibrary open(const std::string& name, int& error_number) override {
        log.push_back("open " + name);
        const auto it = libraries.find(name);
        if (it == libraries.end()) {
            // 2 is ENOENT on Linux; the explicit-library test below expects both the number and
            // its text in the status.
            error_number = 2;
            return nullptr;
        }
        ++open_libraries;
        // The handle is the address of the symbol set inside the map, which symbol() casts back.
        // Map nodes do not move, so it stays valid as long as the entry is not erased.
        return &it->second;
    }
    void* symbol(ZevoLibrary library, const char* name) override {
        const auto& symbols = *static_cast<std::set<std::string>*>(library);
        if (!symbols.count(name)) return nullptr;
        const std::string n = name;
        if (n == "cublasCreate_v2") return reinterpret_cast<void*>(&create_ok);
        if (n == "cublasDestroy_v2") return reinterpret_cast<void*>(&destroy_ok);
        return reinterpret_cast<void*>(&sgemm_stub);  // any other entry: never called here
    }
    void close(ZevoLibrary) override {
        log.push_back("close");
        --open_libraries;
    }
    bool is_regular_file(const std::string& path) override {
        log.push_back("stat " + path);
        return files.count(path) != 0;
    }
};

const std::set<std::string> kComplete = {"cublasCreate_v2", "cublasDestroy_v2", "cublasSgemm_v2", "cublasGemmEx"};
// Lacks only cublasSgemm_v2, which the binding must have. cublasGemmEx is the optional one, as the
// full-path test shows.
const std::set<std::string> kWithoutSgemm = {"cublasCreate_v2", "cublasDestroy_v2", "cublasGemmEx"};

TEST(CublasSearch, BareNamesFirstThenTheDirectoryList) {
    ScriptedLoader loader;
    // The PATH text covers the clean-up rules: blanks and quotes around /opt/a are stripped, the
    // blank piece is skipped, and the trailing slash of /opt/b/ does not double in the joined
    // path. CUDA_PATH also ends in a slash.
    loader.env = {{"CUDA_PATH", "/usr/local/cuda/"}, {"PATH", " \"/opt/a\" :   :.:bin:/opt/b/"}};
    CublasBinding cublas;
    cublas.initialize(loader);
    // Three bare names, then five directories with three names each, make 18 steps. No file exists
    // here, so no stat is followed by an open.
    const std::vector<std::string> expected = {
        "open libcublas.so.13", "open libcublas.so.12", "open libcublas.so.11",
        "stat /opt/zevo/bin/libcublas.so.13", "stat /opt/zevo/bin/libcublas.so.12", "stat /opt/zevo/bin/libcublas.so.11",
        "stat /usr/local/cuda/lib64/libcublas.so.13", "stat /usr/local/cuda/lib64/libcublas.so.12",
        "stat /usr/local/cuda/lib64/libcublas.so.11", "stat /usr/local/cuda/lib/libcublas.so.13",
        "stat /usr/local/cuda/lib/libcublas.so.12", "stat /usr/local/cuda/lib/libcublas.so.11",
        "stat /opt/a/libcublas.so.13", "stat /opt/a/libcublas.so.12", "stat /opt/a/libcublas.so.11",
        "stat /opt/b/libcublas.so.13", "stat /opt/b/libcublas.so.12", "stat /opt/b/libcublas.so.11"};
    // Relative PATH entries ("." and "bin") are never visited.
    EXPECT_EQ(loader.log, expected);
    EXPECT_FALSE(cublas.available());
    EXPECT_EQ(cublas.status,
              "cuBLAS was not found in the executable directory, CUDA_PATH, or PATH; set ZEVO_CUBLAS_LIBRARY to an "
              "explicit DLL");
}

TEST(CublasSearch, LibraryLackingASymbolIsUnloadedAndTheNextTried) {
    ScriptedLoader loader;
    loader.libraries = {{"libcublas.so.13", kWithoutSgemm}, {"libcublas.so.12", kComplete}};
    CublasBinding cublas;
    cublas.initialize(loader);
    // Version 11 is absent from the log: the search ends at the first library that has the
    // required symbols.
    EXPECT_EQ(loader.log, (std::vector<std::string>{"open libcublas.so.13", "close", "open libcublas.so.12"}));
    EXPECT_TRUE(cublas.available());
    EXPECT_TRUE(cublas.gemm_ex_available());
    EXPECT_EQ(cublas.library, "libcublas.so.12");
    EXPECT_EQ(cublas.status, "");
    // Two opens and one close leave 1, the library in use; shutdown() brings it to 0.
    EXPECT_EQ(loader.open_libraries, 1);
    cublas.shutdown(loader);
    EXPECT_EQ(loader.open_libraries, 0);
}

TEST(CublasSearch, FoundFileIsLoadedByItsFullPath) {
    ScriptedLoader loader;
    loader.env = {{"PATH", "/opt/a:/opt/b"}};
    // The library is scripted under its full path alone, so the bare names fail and the directory
    // search has to find it.
    loader.files = {"/opt/b/libcublas.so.12"};
    loader.libraries = {{"/opt/b/libcublas.so.12", {"cublasCreate_v2", "cublasDestroy_v2", "cublasSgemm_v2"}}};
    CublasBinding cublas;
    cublas.initialize(loader);
    EXPECT_TRUE(cublas.available());
    EXPECT_FALSE(cublas.gemm_ex_available());
    EXPECT_EQ(cublas.library, "/opt/b/libcublas.so.12");
    EXPECT_EQ(loader.log.back(), "open /opt/b/libcublas.so.12");
}

TEST(CublasSearch, DisabledAndExplicitLibrariesSkipTheSearch) {
    {
        ScriptedLoader loader;
        // Both variables are set to show that disabling wins: even the explicit path is not
        // opened.
        loader.env = {{"ZEVO_CUBLAS_DISABLE", "1"}, {"ZEVO_CUBLAS_LIBRARY", "/x/libcublas.so"}};
        CublasBinding cublas;
        cublas.initialize(loader);
        EXPECT_TRUE(loader.log.empty());
        EXPECT_TRUE(cublas.disabled);
        EXPECT_EQ(cublas.status, "cuBLAS disabled by ZEVO_CUBLAS_DISABLE=1");
    }
    {
        // Anything but exactly "1" leaves cuBLAS enabled; a missing explicit
        // library is the answer, with no search after it.
        ScriptedLoader loader;
        loader.env = {{"ZEVO_CUBLAS_DISABLE", "true"}, {"ZEVO_CUBLAS_LIBRARY", "/x/libcublas.so"}};
        // This library would load by its bare name, so a search after the failed explicit path
        // would show up in the log.
        loader.libraries = {{"libcublas.so.13", kComplete}};
        CublasBinding cublas;
        cublas.initialize(loader);
        EXPECT_EQ(loader.log, (std::vector<std::string>{"open /x/libcublas.so"}));
        EXPECT_FALSE(cublas.disabled);
        EXPECT_EQ(cublas.status, "could not load cuBLAS library '/x/libcublas.so' (errno 2: No such file or directory)");
    }
    {
        ScriptedLoader loader;
        loader.env = {{"ZEVO_CUBLAS_LIBRARY", "/x/libcublas.so"}};
        loader.libraries = {{"/x/libcublas.so", {"cublasCreate_v2", "cublasSgemm_v2"}}};
        CublasBinding cublas;
        cublas.initialize(loader);
        EXPECT_EQ(cublas.status, "cuBLAS symbol is unavailable: cublasDestroy_v2");
        // The explicit library did open, so a count of 0 proves it was closed again after the
        // missing symbol, and its name is not kept.
        EXPECT_EQ(loader.open_libraries, 0);
        EXPECT_EQ(cublas.library, "");
    }
}

}  // namespace
