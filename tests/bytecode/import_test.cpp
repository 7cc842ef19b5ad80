// Imports: resolution, compile-once, cycles and missing files.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bytecode/compile_helpers.h"

namespace {

namespace fs = std::filesystem;

class ImportTest : public zevo_test::CompilerTest {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zevo_import_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        CompilerTest::TearDown();
    }

    void write(const std::string& rel, const std::string& text) {
        const fs::path p = dir_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string path(const std::string& rel) const { return (dir_ / rel).string(); }
    std::string canonical(const std::string& rel) const {
        return fs::weakly_canonical(dir_ / rel).string();
    }
    // Compiles the file main.zevo of the folder as the main script.
    JitChunk compile_main(const std::string& text) {
        write("main.zevo", text);
        return zevo_test::compile_source(text, path("main.zevo"));
    }
    std::string main_error(const std::string& text) {
        write("main.zevo", text);
        return zevo_test::compile_error(text, path("main.zevo"));
    }

    fs::path dir_;
};

// How many times a global of that name is stored.
int stores_of(const JitChunk& c, const std::string& name) {
    int n = 0;
    for (const JitInst& in : c.code) {
        if (in.opcode() == JitOp::STORE_GLOBAL &&
            c.global_names.at(static_cast<std::size_t>(in.aux)) == name) {
            ++n;
        }
    }
    return n;
}

TEST_F(ImportTest, EachFileIsCompiledOncePerCanonicalPath) {
    write("lib/m.zevo", "loaded is 1\n");
    const JitChunk c = compile_main(
        "import \"lib/m.zevo\"\n"
        "import \"./lib/../lib/m.zevo\"\n"
        "import \"" + path("lib/m.zevo") + "\"\n"
        "after is 2\n");
    EXPECT_EQ(stores_of(c, "loaded"), 1);
    EXPECT_EQ(stores_of(c, "after"), 1);
    // Compiled where the first import stands: before `after`.
    EXPECT_EQ(c.global_names.front(), "loaded");
}

TEST_F(ImportTest, BackslashSeparatorsResolve) {
    write("lib/sub/m.zevo", "loaded is 1\n");
    const JitChunk c = compile_main("import \"lib\\\\sub\\\\m.zevo\"\nimport \"lib/sub/m.zevo\"\n");
    EXPECT_EQ(stores_of(c, "loaded"), 1);
}

TEST_F(ImportTest, NestedImportsResolveFromTheImportingFile) {
    write("lib/m.zevo", "import \"n.zevo\"\nm is 1\n");
    write("lib/n.zevo", "n is 1\r\nn2 is 2\r\n");  // CRLF line ends read as text
    const JitChunk c = compile_main("import \"lib/m.zevo\"\n");
    EXPECT_EQ(stores_of(c, "n"), 1);
    EXPECT_EQ(stores_of(c, "n2"), 1);
    EXPECT_EQ(stores_of(c, "m"), 1);
}

TEST_F(ImportTest, CycleIsReportedWithTheCanonicalKey) {
    write("a.zevo", "import \"b.zevo\"\n");
    write("b.zevo", "import \"a.zevo\"\n");
    EXPECT_EQ(main_error("import \"a.zevo\"\n"), "순환 import 감지: " + canonical("a.zevo"));
}

TEST_F(ImportTest, ModuleImportingTheMainScriptIsSkipped) {
    write("m.zevo", "import \"main.zevo\"\ny is 2\n");
    const JitChunk c = compile_main("import \"m.zevo\"\nx is 1\n");
    EXPECT_EQ(stores_of(c, "x"), 1);
    EXPECT_EQ(stores_of(c, "y"), 1);
}

TEST_F(ImportTest, MissingFileNamesTheCanonicalKey) {
    EXPECT_EQ(main_error("import \"nope/../gone.zevo\"\n"),
              "import 실패 - 파일 없음: " + canonical("gone.zevo"));
    fs::create_directories(dir_ / "folder.zevo");
    EXPECT_EQ(main_error("import \"folder.zevo\"\n"),
              "import 실패 - 파일 없음: " + canonical("folder.zevo"));
}

TEST_F(ImportTest, SyntaxErrorsOfImportedFilesPassThrough) {
    write("bad.zevo", "x is\n");
    write("main.zevo", "import \"bad.zevo\"\n");
    EXPECT_THROW(zevo_test::compile_source("import \"bad.zevo\"\n", path("main.zevo")), ParseError);
}

TEST_F(ImportTest, ImportInsideAFunctionBecomesPartOfIt) {
    write("m.zevo", "loaded is 1\n");
    const JitChunk c = compile_main("func f() do\n  import \"m.zevo\"\n  return loaded\nend\n");
    EXPECT_EQ(stores_of(c, "loaded"), 0);  // a local of f
    EXPECT_EQ(c.functions.at(0).reg_names, (std::vector<std::string>{"loaded"}));
}

}  // namespace
