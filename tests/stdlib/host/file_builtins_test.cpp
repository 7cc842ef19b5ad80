// The file builtins as scripts call them: contents, byte counts, lines, byte
// arrays, JSON documents and every message.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/host/host_test_util.h"
#include "stdlib/host/text_file.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using builtin_test::num;
using host_test::ScratchDir;
using host_test::slurp;

Value text(const std::string& s) { return Value::string(s); }

Value array_of(const std::vector<Value>& items) {
    GCArray* a = GC::allocate<GCArray>();
    a->elements.assign(items.begin(), items.end());
    return Value::object(a);
}

// Also checks that each element is a string. As a failed EXPECT does not return, a value that is
// not an array needs its own way out.
std::vector<std::string> strings_of(const Value& v) {
    std::vector<std::string> out;
    EXPECT_TRUE(v.is_arr());
    if (!v.is_arr()) return out;
    for (const Value& e : v.as_array()->elements) {
        EXPECT_TRUE(e.is_str());
        out.push_back(e.as_str());
    }
    return out;
}

// googletest builds a new fixture object for each test, so every test starts with its own
// ScratchDir and sees no files from the others.
class FileBuiltins : public builtin_test::HeapTest {
protected:
    ScratchDir dir;
};

TEST_F(FileBuiltins, WritesTheDisplayTextAndReturnsItsLength) {
    struct Case {
        Value content;
        std::string bytes;
    };
    // The text with a zero byte, 0xFF and CR LF must arrive unchanged, which rules out C-string
    // lengths and newline translation. Its length of 5 is passed explicitly because the zero byte
    // would otherwise end the literal's copy.
    const Case cases[] = {
        {num(3), "3"},
        {Value::nil(), "nil"},
        {num(2.5), "2.5"},
        {Value::boolean(true), "true"},
        {text(std::string("a\0\xFF\r\n", 5)), std::string("a\0\xFF\r\n", 5)},
        {text(""), ""},
        {array_of({num(1), text("x")}), array_of({num(1), text("x")}).to_str()},
    };
    // All cases write to the same path, so each write must also drop the old contents: the empty
    // text follows a 5-byte one and has to leave an empty file.
    const std::string path = dir.path("w.txt");
    for (const char* name : {"file_write", "write_file"}) {
        for (const Case& c : cases) {
            const Value n = call(name, {text(path), c.content});
            // The result counts bytes of the display text, so nil, written as "nil", gives 3.
            EXPECT_EQ(n.as_num(), static_cast<double>(c.bytes.size())) << c.bytes;
            EXPECT_EQ(slurp(path), c.bytes);
            EXPECT_EQ(call("file_read", {text(path)}).as_str(), c.bytes);
            EXPECT_EQ(call("read_file", {text(path)}).as_str(), c.bytes);
        }
    }
    // The engine-facing entry behaves as the builtin.
    const Value args[] = {text(path), text("via helper")};
    // Called with a plain array, its count and a script line, with no lookup by name in between.
    // "via helper" has 10 bytes.
    EXPECT_EQ(ZevoStd::b_file_write("file_write", args, 2, 1).as_num(), 10);
    EXPECT_EQ(slurp(path), "via helper");
}

TEST_F(FileBuiltins, WritersCreateMissingFolders) {
    // Neither "out" nor "out/sub" exists yet, so more than one level has to be created.
    const std::string path = dir.path("out/sub/x.txt");
    EXPECT_EQ(call("file_write", {text(path), text("hi")}).as_num(), 2);
    EXPECT_EQ(slurp(path), "hi");
    EXPECT_EQ(call("file_write_bytes", {text(dir.path("b/y.bin")), array_of({num(7)})}).as_num(), 1);
    // The JSON text of 1 is a single byte, so no line feed is added at the end.
    EXPECT_EQ(call("file_write_json", {text(dir.path("j/z.json")), num(1)}).as_num(), 1);
    EXPECT_EQ(call("file_append", {text(dir.path("a/log")), text("ab")}).as_num(), 2);
    EXPECT_EQ(slurp(dir.path("j/z.json")), "1");
    EXPECT_EQ(slurp(dir.path("a/log")), "ab");
}

TEST_F(FileBuiltins, AppendCreatesThenExtends) {
    const std::string path = dir.path("log.txt");
    // The first name has to create the file and the second, an alias, has to extend it, which
    // gives "abab" before the number is added.
    for (const char* name : {"file_append", "append_file"}) {
        EXPECT_EQ(call(name, {text(path), text("ab")}).as_num(), 2);
    }
    // A number is appended as its display text, here the two characters "12".
    EXPECT_EQ(call("file_append", {text(path), num(12)}).as_num(), 2);
    EXPECT_EQ(slurp(path), "abab12");
}

TEST_F(FileBuiltins, LinesSplitAtLineFeedsOnly) {
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    };
    // A line feed ends a line and does not start another, so "one\ntwo\n" has two lines and "\n"
    // has one, which is empty. An empty file has none. Carriage returns and zero bytes stay in
    // their line.
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"x\r\ny", {"x\r", "y"}},
        {"one\ntwo\n", {"one", "two"}},
        {"solo", {"solo"}},
        {"\r", {"\r"}},
        {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const Case& c : cases) {
        const std::string path = dir.put("lines.txt", c.content);
        EXPECT_EQ(strings_of(call("file_lines", {text(path)})), c.lines) << c.content;
    }
}

TEST_F(FileBuiltins, BytesRoundTrip) {
    const std::string path = dir.put("b.bin", std::string("\xFF\x00", 2));
    const Value bytes = call("file_read_bytes", {text(path)});
    ASSERT_TRUE(bytes.is_arr());
    ASSERT_EQ(bytes.as_array()->elements.size(), 2u);
    // Plain char is signed on many platforms, so the byte 0xFF must pass through an unsigned type
    // or it would come back as -1.
    EXPECT_EQ(bytes.as_array()->elements[0].as_num(), 255);
    EXPECT_EQ(bytes.as_array()->elements[1].as_num(), 0);

    std::vector<Value> all;
    std::string expected;
    // Every byte value once, so any translation of line ends or stop at a zero byte would show.
    for (int i = 0; i < 256; ++i) {
        all.push_back(num(i));
        expected.push_back(static_cast<char>(i));
    }
    EXPECT_EQ(call("file_write_bytes", {text(path), array_of(all)}).as_num(), 256);
    EXPECT_EQ(slurp(path), expected);
    EXPECT_EQ(call("file_read_bytes", {text(path)}).as_array()->elements.size(), 256u);

    // An empty array is valid input and still cuts the 256-byte file down to nothing.
    EXPECT_EQ(call("file_write_bytes", {text(path), array_of({})}).as_num(), 0);
    EXPECT_EQ(slurp(path), "");
    EXPECT_TRUE(call("file_read_bytes", {text(path)}).as_array()->elements.empty());
}

TEST_F(FileBuiltins, BadBytesAreRefusedBeforeTheFileIsTouched) {
    struct Case {
        std::vector<Value> bytes;
        const char* message;
    };
    // Positions in the messages count from 1, and the first bad element is the one reported: in
    // the last case nil at 3 wins over 999 at 4. NaN fails every ordered comparison and 1e300 fits
    // no integer, so the range has to be checked before any conversion. A wrong type has a message
    // of its own.
    const Case cases[] = {
        {{num(65), num(256)}, "file_write_bytes(): byte 2 must be an integer from 0 to 255"},
        {{num(1.5)}, "file_write_bytes(): byte 1 must be an integer from 0 to 255"},
        {{num(-1)}, "file_write_bytes(): byte 1 must be an integer from 0 to 255"},
        {{num(0), num(std::nan(""))}, "file_write_bytes(): byte 2 must be an integer from 0 to 255"},
        {{num(1e300)}, "file_write_bytes(): byte 1 must be an integer from 0 to 255"},
        {{text("a")}, "file_write_bytes(): byte 1 must be a number, got a"},
        {{num(1), num(2), Value::nil(), num(999)}, "file_write_bytes(): byte 3 must be a number, got nil"},
    };
    const std::string path = dir.put("keep.bin", "old");
    for (const Case& c : cases) {
        EXPECT_EQ(error_of("file_write_bytes", {text(path), array_of(c.bytes)}), c.message);
        // The whole array must be checked before the file is opened for writing, since opening
        // would already empty it. In the first case the valid 65 must not be written either.
        EXPECT_EQ(slurp(path), "old");
    }
    EXPECT_EQ(error_of("file_write_bytes", {text(path), text("ab")}),
              "file_write_bytes(): arg 2 must be an array, got ab");
    // -0.0 compares equal to 0, so it is accepted and written as a zero byte.
    EXPECT_EQ(call("file_write_bytes", {text(path), array_of({num(-0.0), num(255)})}).as_num(), 2);
    EXPECT_EQ(slurp(path), std::string("\x00\xFF", 2));
}

TEST_F(FileBuiltins, JsonFiles) {
    const std::string path = dir.path("d.json");
    GCDict* d = GC::allocate<GCDict>();
    d->entries["a"] = array_of({num(1), num(2)});
    // {"a":[1,2]} without blanks is 11 bytes: 5 up to the colon, 5 for the array and 1 for the
    // closing brace.
    EXPECT_EQ(call("file_write_json", {text(path), Value::object(d)}).as_num(), 11);
    EXPECT_EQ(slurp(path), "{\"a\":[1,2]}");
    const Value back = call("file_read_json", {text(path)});
    ASSERT_TRUE(back.is_dict());
    // The array read back is a different object, so the two are compared by their display text.
    EXPECT_EQ(back.dict_get("a").to_str(), array_of({num(1), num(2)}).to_str());

    // White space after the document is accepted, anything else is trailing data.
    dir.put("spaced.json", "[1, 2]  \n\t\n");
    const Value arr = call("file_read_json", {text(dir.path("spaced.json"))});
    ASSERT_TRUE(arr.is_arr());
    EXPECT_EQ(arr.as_array()->elements.size(), 2u);

    // Offsets count from 0: the object takes bytes 0 to 6, the blank is 7 and the x is 8.
    dir.put("trailing.json", "{\"a\":1} x");
    EXPECT_EQ(error_of("file_read_json", {text(dir.path("trailing.json"))}),
              "file_read_json(): json_parse(): trailing data at byte 8");
    const std::string missing = dir.path("missing.json");
    // The reader puts its own name in front of the error from the step that failed.
    EXPECT_EQ(error_of("file_read_json", {text(missing)}),
              "file_read_json(): file_read(): cannot open '" + missing + "'");
    // Here the message starts with file_write() and, unlike in the reader, file_write_json() is
    // not put in front. A folder as the path makes the open fail.
    EXPECT_EQ(error_of("file_write_json", {text(dir.root()), num(1)}),
              "file_write(): cannot open '" + dir.root() + "'");
}

TEST_F(FileBuiltins, JsonErrorsKeepTheScriptLine) {
    dir.put("bad.json", "[1,");
    try {
        // 42 is the script line. The parser's error gets a new prefix on its way out, and the line
        // has to survive that.
        call("file_read_json", {text(dir.path("bad.json"))}, 42);
        FAIL() << "no error";
    } catch (const JitThrow& e) {
        // rfind with position 0 can match only at the start, so this is a prefix test; the
        // parser's own wording after it is left open.
        EXPECT_EQ(e.message.rfind("file_read_json(): json_parse(): ", 0), 0u) << e.message;
        EXPECT_EQ(e.line, 42);
    }
}

TEST_F(FileBuiltins, UnreadableAndUnwritablePaths) {
    const std::string missing = dir.path("nope/x");
    const std::string folder = dir.root();
    struct Case {
        const char* name;
        std::vector<Value> args;
        std::string message;
    };
    // Aliases report the main name, so read_file fails as file_read(). file_lines also names
    // file_read() when the file cannot be opened, while file_read_bytes names itself.
    const std::vector<Case> cases = {
        {"file_read", {text(missing)}, "file_read(): cannot open '" + missing + "'"},
        {"read_file", {text(folder)}, "file_read(): cannot open '" + folder + "'"},
        {"file_lines", {text(missing)}, "file_read(): cannot open '" + missing + "'"},
        {"file_read_bytes", {text(folder)}, "file_read_bytes(): cannot open '" + folder + "'"},
        {"file_read_json", {text(folder)}, "file_read_json(): file_read(): cannot open '" + folder + "'"},
        {"file_write", {text(folder), text("x")}, "file_write(): cannot open '" + folder + "'"},
        {"write_file", {text(folder), text("x")}, "file_write(): cannot open '" + folder + "'"},
        {"file_append", {text(folder), text("x")}, "file_append(): cannot open '" + folder + "'"},
        {"file_write_bytes", {text(folder), array_of({})}, "file_write_bytes(): cannot open '" + folder + "'"},
    };
    for (const Case& c : cases) {
        ZevoStd::BuiltinFn fn = ZevoStd::find_builtin(c.name);
        // An ASSERT, because calling a null function pointer would end the whole test program.
        ASSERT_NE(fn, nullptr) << c.name;
        try {
            fn(c.args.data(), static_cast<int>(c.args.size()), 17);
            // ADD_FAILURE does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << c.name << " did not fail";
        } catch (const JitThrow& e) {
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.line, 17);
        }
    }
    // Only the readers are given this path. The writers create missing folders, so with it they
    // would succeed and "nope" would exist.
    EXPECT_FALSE(std::filesystem::exists(dir.path("nope")));  // readers create nothing
}

TEST_F(FileBuiltins, ArgumentChecks) {
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* message;
    };
    // The number of arguments is checked before their types, and with none at all the argument
    // pointer may be null, so nothing may be read before the count is known. Aliases again report
    // the main name, but file_lines names itself here, unlike when a file cannot be opened.
    const std::vector<Case> cases = {
        {"file_read", {}, "file_read(): expected 1 arg(s), got 0"},
        {"file_read", {text("a"), text("b")}, "file_read(): expected 1 arg(s), got 2"},
        {"file_read", {num(1)}, "file_read(): arg 1 must be a string, got 1"},
        {"file_lines", {Value::nil()}, "file_lines(): arg 1 must be a string, got nil"},
        {"file_read_bytes", {}, "file_read_bytes(): expected 1 arg(s), got 0"},
        {"file_read_json", {num(2)}, "file_read_json(): arg 1 must be a string, got 2"},
        {"file_write", {text("a")}, "file_write(): expected 2 arg(s), got 1"},
        {"write_file", {num(5), text("x")}, "file_write(): arg 1 must be a string, got 5"},
        {"file_append", {text("a"), text("b"), text("c")}, "file_append(): expected 2 arg(s), got 3"},
        {"append_file", {Value::boolean(false), text("b")}, "file_append(): arg 1 must be a string, got false"},
        {"file_write_bytes", {text("a")}, "file_write_bytes(): expected 2 arg(s), got 1"},
        {"file_write_bytes", {num(1), array_of({})}, "file_write_bytes(): arg 1 must be a string, got 1"},
        {"file_write_json", {text("a")}, "file_write_json(): expected 2 arg(s), got 1"},
        {"file_write_json", {num(1), num(2)}, "file_write_json(): arg 1 must be a string, got 1"},
    };
    for (const Case& c : cases) {
        ZevoStd::BuiltinFn fn = ZevoStd::find_builtin(c.name);
        ASSERT_NE(fn, nullptr) << c.name;
        try {
            // These calls must fail on their arguments alone, before a relative path such as "a"
            // is opened or created in the current folder.
            fn(c.args.data(), static_cast<int>(c.args.size()), 1);
            ADD_FAILURE() << c.name << " did not fail";
        } catch (const JitThrow& e) {
            EXPECT_EQ(e.message, c.message);
        }
    }
}

}  // namespace
