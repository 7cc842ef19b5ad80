// Imports: resolution, compile-once, cycles and missing files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bytecode/compile_helpers.h"

namespace {

namespace fs = std::filesystem;

// Runs the compiler's import handling against real files in a fresh temporary folder per test. A
// test writes its modules, then compiles a main script whose path lies in that folder, so relative
// imports resolve there, and checks either the resulting chunk or the error text. stores_of tells
// how often a module was compiled in, by counting stores to a global the module sets. TearDown
// deletes the folder before the base class shuts the heap down.
class ImportTest : public zevo_test::CompilerTest {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/zevo_import_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // With an error_code, a failed removal is ignored instead of throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
        // The override hides the base version, so without this call the heap would not be freed.
        CompilerTest::TearDown();
    }

    void write(const std::string& rel, const std::string& text) {
        const fs::path p = dir_ / rel;
        fs::create_directories(p.parent_path());
        // Binary mode keeps the bytes as given, which the CRLF test relies on.
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string path(const std::string& rel) const { return (dir_ / rel).string(); }
    std::string canonical(const std::string& rel) const {
        // Unlike canonical, weakly_canonical accepts a path that does not exist, as needed for the
        // missing-file messages.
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
        // Test the opcode first: aux is an index into global_names only for instructions that
        // refer to a global.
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
    // The main script leads to a, a to b, and b back to a, so the key reported is that of a, the
    // file entered twice.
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

// Only a regular file of bounded size is read, judged once it is open: a
// FIFO never blocks the compile, a device or an oversized file is refused
// like a missing one, and a link to a regular file still imports.
TEST_F(ImportTest, OnlyRegularFilesOfBoundedSizeAreRead) {
    ASSERT_EQ(::mkfifo(path("pipe.zevo").c_str(), 0600), 0);
    // Unblocks a reader that waits on the FIFO, so a fault fails instead of hanging.
    std::atomic<bool> done{false};
    // Waits up to 1000 times 10 ms, about ten seconds, before opening the write end. O_NONBLOCK
    // makes that open fail at once when nobody is reading.
    std::thread unblock([&] {
        for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        const int fd = ::open(path("pipe.zevo").c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    const std::string fifo_error = main_error("import \"pipe.zevo\"\n");
    done = true;
    unblock.join();
    EXPECT_EQ(fifo_error, "import 실패 - 파일 없음: " + canonical("pipe.zevo"));

    fs::create_symlink("/dev/null", dir_ / "device.zevo");
    // The key follows the link, so the message names its target rather than device.zevo.
    EXPECT_EQ(main_error("import \"device.zevo\"\n"), "import 실패 - 파일 없음: /dev/null");

    write("big.zevo", "");
    // One byte over 64 MiB: 67108864 + 1.
    fs::resize_file(dir_ / "big.zevo", (64u << 20) + 1);
    EXPECT_EQ(main_error("import \"big.zevo\"\n"), "import 실패 - 파일 없음: " + canonical("big.zevo"));

    write("real/m.zevo", "loaded is 1\n");
    // A relative link target is resolved from the folder holding the link, not from the working
    // directory.
    fs::create_symlink("real/m.zevo", dir_ / "link.zevo");
    EXPECT_EQ(stores_of(compile_main("import \"link.zevo\"\n"), "loaded"), 1);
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
    // The imported name takes a register of f, just as a variable assigned in its body would.
    EXPECT_EQ(c.functions.at(0).reg_names, (std::vector<std::string>{"loaded"}));
}

}  // namespace
