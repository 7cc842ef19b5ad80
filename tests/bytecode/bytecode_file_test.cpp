// Bytecode files: exact bytes, round trips, the reader's caps and messages,
// and replacing files safely.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <functional>
#include <streambuf>
#include <thread>

#include "bytecode/bytecode_file.h"
#include "bytecode/compile_helpers.h"
#include "bytecode/bytecode_bytes.h"
#include "jit/native_scratch.h"
#include "platform/file_io.h"
#include "vm/objects.h"

namespace fs = std::filesystem;

namespace {

using zevo_test::Bytes;
using zevo_test::from_bytes;
using zevo_test::load_error;
using zevo_test::to_bytes;

// Gives each test an empty folder of its own on top of the compiler fixture. The process id and
// test name in the folder's name keep tests apart when several test processes run at once.
class BytecodeFileTest : public zevo_test::CompilerTest {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("bcfile_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left, so that leftovers()
        // sees only the files of this test.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload does not throw on a failed removal, so the base class teardown
        // still runs.
        fs::remove_all(dir_, ec);
        zevo_test::CompilerTest::TearDown();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string read_file(const std::string& p) {
        // A file that cannot be opened reads as "", so a comparison with expected contents fails
        // instead of throwing.
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write_file(const std::string& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary);
        out << bytes;
    }
    // Names in the folder that a failed or finished save may have left.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string n = e.path().filename().string();
            // The call to rfind with position 0 tests for a prefix. A test must not give its own
            // files names that start with zevo_, or they would be counted as leftovers.
            if (n.rfind("zevo_", 0) == 0) names.push_back(n);
        }
        return names;
    }

    fs::path dir_;
};

// Returns the message of the runtime error that fn throws, or "" when it returns normally;
// exceptions of other types are not caught.
std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// ---- comparing chunks --------------------------------------------------------

void expect_same_value(Value got, Value want, const std::string& where) {
    // Equal strings may be separate objects, so their text is compared. Everything else is
    // compared by its bits, which tells -0.0 from 0.0 and lets a NaN equal itself.
    if (want.is_str()) {
        ASSERT_TRUE(got.is_str()) << where;
        EXPECT_EQ(got.as_string()->str, want.as_string()->str) << where;
    } else {
        EXPECT_EQ(got.bits, want.bits) << where;
    }
}

void expect_same_values(const std::vector<Value>& got, const std::vector<Value>& want, const std::string& where) {
    // Stops this helper before the loop could index past the end of the shorter vector. An ASSERT
    // leaves only the function it stands in, so the caller goes on with its other checks.
    ASSERT_EQ(got.size(), want.size()) << where;
    for (std::size_t i = 0; i < got.size(); ++i) expect_same_value(got[i], want[i], where + "[" + std::to_string(i) + "]");
}

// Everything a file stores, plus the register counts the reader restores.
void expect_same_chunk(const JitChunk& got, const JitChunk& want) {
    EXPECT_EQ(got.top_regs, want.top_regs);
    EXPECT_EQ(got.strings, want.strings);
    EXPECT_EQ(got.global_names, want.global_names);
    expect_same_values(got.constants, want.constants, "constants");
    ASSERT_EQ(got.code.size(), want.code.size());
    for (std::size_t i = 0; i < got.code.size(); ++i) {
        const JitInst& g = got.code[i];
        const JitInst& w = want.code[i];
        EXPECT_TRUE(g.op == w.op && g.a == w.a && g.b == w.b && g.c == w.c && g.aux == w.aux && g.str == w.str &&
                    g.line == w.line)
            << "instruction " << i;
        // These three are not compared with the compiled chunk: whatever it holds, an instruction
        // fresh from a file must have them unset.
        EXPECT_EQ(g.ic_slot, -1);
        EXPECT_EQ(g.ic_class, nullptr);
        EXPECT_EQ(g.ic_native, nullptr);
    }
    ASSERT_EQ(got.functions.size(), want.functions.size());
    for (std::size_t i = 0; i < got.functions.size(); ++i) {
        const JitFuncInfo& g = got.functions[i];
        const JitFuncInfo& w = want.functions[i];
        const std::string where = "function " + std::to_string(i);
        EXPECT_EQ(g.name, w.name) << where;
        EXPECT_EQ(g.params, w.params) << where;
        // Register names are not stored, so a loaded function has none even when the compiled one
        // does.
        EXPECT_TRUE(g.reg_names.empty()) << where;
        expect_same_values(g.defaults, w.defaults, where);
        ASSERT_EQ(g.upvalues.size(), w.upvalues.size()) << where;
        for (std::size_t u = 0; u < g.upvalues.size(); ++u) {
            EXPECT_EQ(g.upvalues[u].is_local, w.upvalues[u].is_local) << where;
            EXPECT_EQ(g.upvalues[u].index, w.upvalues[u].index) << where;
        }
        EXPECT_EQ(g.code_start, w.code_start) << where;
        EXPECT_EQ(g.code_end, w.code_end) << where;
        // The file stores the count without the scratch block, so equal values here show that the
        // reader added the block back.
        EXPECT_EQ(g.nregs, w.nregs) << where;
        EXPECT_EQ(g.reserved, w.reserved) << where;
        EXPECT_EQ(g.scratch_base, w.scratch_base) << where;
        EXPECT_EQ(g.scratch_count, w.scratch_count) << where;
        EXPECT_EQ(g.reuse_flag_reg, w.reuse_flag_reg) << where;
    }
    ASSERT_EQ(got.classes.size(), want.classes.size());
    for (std::size_t j = 0; j < got.classes.size(); ++j) {
        const JitClassInfo& g = got.classes[j];
        const JitClassInfo& w = want.classes[j];
        EXPECT_EQ(g.name, w.name);
        EXPECT_EQ(g.parent, w.parent);
        EXPECT_EQ(g.field_index, w.field_index) << g.name;
        expect_same_values(g.field_defaults, w.field_defaults, g.name + " field defaults");
        ASSERT_EQ(g.methods.size(), w.methods.size()) << g.name;
        for (const auto& [key, wm] : w.methods) {
            // With equal table sizes, finding each wanted key proves that the key sets are the
            // same. The test also has to come before at(), which throws on a missing key.
            ASSERT_EQ(g.methods.count(key), 1u) << g.name << "." << key;
            const JitMethodInfo& gm = g.methods.at(key);
            EXPECT_EQ(gm.name, wm.name);
            EXPECT_EQ(gm.params, wm.params);
            EXPECT_TRUE(gm.reg_names.empty());
            expect_same_values(gm.defaults, wm.defaults, key);
            EXPECT_EQ(gm.code_start, wm.code_start) << key;
            EXPECT_EQ(gm.code_end, wm.code_end) << key;
            EXPECT_EQ(gm.nregs, wm.nregs) << key;
            EXPECT_EQ(gm.scratch_base, wm.scratch_base) << key;
            EXPECT_EQ(gm.scratch_count, wm.scratch_count) << key;
        }
    }
}

// A program that fills every table: functions with defaults, nested
// closures (local and outer captures), lambdas, classes with a parent,
// fields, methods with defaults and method calls, string and number
// constants.
const char* const kEveryTable =
    "greeting is \"hello\"\n"
    "ratio is 2.5\n"
    "func add(a, b is 10) do\n"
    "  return a + b\n"
    "end\n"
    "func outer() do\n"
    "  n is 1\n"
    "  func middle() do\n"
    "    func inner() do\n"
    "      return n\n"
    "    end\n"
    "    return inner\n"
    "  end\n"
    "  return middle\n"
    "end\n"
    "twice is |x, y is 2| x * y\n"
    "class Animal do\n"
    "  name is \"animal\"\n"
    "  legs is 4\n"
    "  func init(n) do\n"
    "    self.name is n\n"
    "  end\n"
    "  func speak(times is 1) do\n"
    "    return self.name + \"!\"\n"
    "  end\n"
    "end\n"
    "class Dog extends Animal do\n"
    "  func bark(loud is true) do\n"
    "    return self.speak(3)\n"
    "  end\n"
    "end\n"
    "d is new Dog(\"rex\")\n"
    "print d.bark()\n"
    "print add(1), twice(3), greeting, ratio\n";

// ---- exact bytes -------------------------------------------------------------------

TEST_F(BytecodeFileTest, EmptyProgramIsFiftyBytes) {
    // The size adds up as 7 header bytes, 16 for four counts, 19 for the single instruction and 8
    // for the two closing counts: 50.
    const std::string bytes = to_bytes(zevo_test::compile_source(""));
    const std::string want = Bytes()
                                 .header(4, 0)
                                 .u32(0)  // strings
                                 .u32(0)  // constants
                                 .u32(0)  // globals
                                 .u32(1)
                                 .inst(55)  // HALT
                                 .u32(0)    // functions
                                 .u32(0)    // classes
                                 .data;
    ASSERT_EQ(bytes.size(), 50u);
    // Checks the start of the file without help from the byte builder, so an error shared by
    // builder and expectation would show. The explicit length is needed because the string holds
    // zero bytes.
    EXPECT_EQ(bytes.substr(0, 7), std::string("\x5A\x45\x56\x42\x04\x00\x00", 7));
    EXPECT_EQ(bytes, want);
}

// Many of the values have a different number in each byte, so a swapped field or the wrong byte
// order changes the result: 0x0304 has to appear as 04 03.
TEST_F(BytecodeFileTest, EveryFieldIsWrittenInFileOrder) {
    JitChunk c;
    c.top_regs = 0x0102;
    c.strings = {"s", ""};
    // An array has no tag in the file format. The expected bytes below show that it is written as
    // tag 0, the same as nil.
    GCArray* arr = GC::allocate<GCArray>();
    c.constants = {Value::nil(), Value::boolean(true), Value::boolean(false), Value::number(-0.0),
                   Value::string(std::string("k\0z", 3)), Value::object(arr), Value::number(std::nan(""))};
    c.global_names = {"g"};
    c.code.emplace_back(JitOp::ADD, 0x0304, 0x0506, 0x0708, -2, 0x11223344, 7);
    JitFuncInfo fn;
    fn.name = "f";
    fn.params = {"p"};
    fn.defaults = {Value::number(1.0)};
    fn.upvalues = {{1, 5}, {0, -3}};
    fn.code_start = 0x0102030405060708ull;
    fn.code_end = 9;
    fn.nregs = 300;  // with scratch registers: the base is stored
    // 140 + 160 = 300. The expected bytes hold only the 140; the scratch block is worked out again
    // on loading.
    fn.scratch_base = 140;
    fn.scratch_count = 160;
    fn.reserved = 0xBEEF;
    c.functions.push_back(fn);
    JitClassInfo cls;
    cls.name = "C";
    cls.parent = "";
    cls.field_index = {{"x", 0}};
    cls.field_defaults = {Value::string("d")};
    JitMethodInfo m;
    m.name = "go";
    m.params = {"a", "b"};
    m.defaults = {Value::nil(), Value::nil()};
    m.code_start = 3;
    m.code_end = 4;
    // This method has no scratch block, so 12 is written as it stands. Unlike a function, a method
    // ends here, with no reserved value after the count.
    m.nregs = 12;
    // The table key and the method's own name are written one after the other, which is why "go"
    // appears twice in the expected bytes.
    cls.methods.emplace("go", m);
    c.classes.push_back(cls);

    const std::string want = Bytes()
                                 .header(4, 0x0102)
                                 .u32(2).str("s").str("")
                                 .u32(7)
                                 .u8(0)
                                 .u8(1).u8(1)
                                 .u8(1).u8(0)
                                 .u8(2).u64(0x8000000000000000ull)
                                 .u8(3).str(std::string("k\0z", 3))
                                 .u8(0)                              // arrays cannot be stored
                                 .u8(2).u64(0x7ff8000000000000ull)   // written without complaint
                                 .u32(1).str("g")
                                 .u32(1).inst(8, 0x0304, 0x0506, 0x0708, -2, 0x11223344, 7)
                                 .u32(1)
                                 .str("f").u32(1).str("p").u32(1).u8(2).f64(1.0)
                                 .u32(2).u8(1).i32(5).u8(0).i32(-3)
                                 .u64(0x0102030405060708ull).u64(9).u16(140).u16(0xBEEF)
                                 .u32(1)
                                 .str("C").str("").u32(1).str("x").i32(0).u32(1).u8(3).str("d")
                                 .u32(1).str("go").str("go").u32(2).str("a").str("b").u32(2).u8(0).u8(0)
                                 .u64(3).u64(4).u16(12)
                                 .data;
    EXPECT_EQ(to_bytes(c), want);
}

// ---- round trips -----------------------------------------------------------------

TEST_F(BytecodeFileTest, CompiledProgramsRoundTrip) {
    const char* const programs[] = {
        "",
        kEveryTable,
        "for i in 1 to 3 do\n  try\n    print i\n  catch e\n    print e\n  end\nend\n",
        "m is {\"a\": 1, \"b\": [1, 2, 3]}\nfor k, v in m do\n  print k, v\nend\n",
    };
    for (const char* src : programs) {
        SCOPED_TRACE(src);
        const JitChunk compiled = zevo_test::compile_source(src);
        // The second trip below starts from this loaded chunk, whose scratch registers are already
        // included in its counts. Writing must take them out again, or the next load would add
        // them twice and the counts would differ.
        const JitChunk loaded = from_bytes(to_bytes(compiled));
        expect_same_chunk(loaded, compiled);
        // What was loaded writes the same tables again.
        expect_same_chunk(from_bytes(to_bytes(loaded)), compiled);
    }
}

// Guards the sample program itself: if a change to the compiler or the sample left a table empty,
// the round-trip tests would still pass but no longer cover that table.
TEST_F(BytecodeFileTest, EveryTableOfTheSampleIsUsed) {
    const JitChunk c = zevo_test::compile_source(kEveryTable);
    ASSERT_GE(c.classes.size(), 2u);
    EXPECT_EQ(c.classes[1].parent, "Animal");
    EXPECT_FALSE(c.classes[0].field_index.empty());
    bool defaults = false, local_capture = false, outer_capture = false, scratch = false;
    for (const JitFuncInfo& fn : c.functions) {
        // The conditional picks which of the two flags to set, so one pass over the captures finds
        // both kinds.
        for (const UpvalueDesc& uv : fn.upvalues) (uv.is_local ? local_capture : outer_capture) = true;
        // A function with default arguments is recognized by its first instruction, which carries
        // the marker in aux.
        defaults |= c.code[fn.code_start].aux == kDefaultArgMarker;
    }
    for (const JitClassInfo& cls : c.classes) {
        // The sample's bark calls self.speak, and a method call inside a method is what makes the
        // compiler reserve scratch registers there.
        for (const auto& [k, m] : cls.methods) scratch |= m.scratch_count != 0;
    }
    EXPECT_TRUE(defaults && local_capture && outer_capture && scratch);
    bool str_const = false, num_const = false;
    // Any constant that is not a string sets the number flag, so this relies on the sample
    // yielding only those two kinds.
    for (Value v : c.constants) (v.is_str() ? str_const : num_const) = true;
    EXPECT_TRUE(str_const && num_const);
}

TEST_F(BytecodeFileTest, SaveAndLoadThroughFiles) {
    const JitChunk compiled = zevo_test::compile_source(kEveryTable);
    const std::string p = path("prog.zevo.bc");
    save_chunk(compiled, p);
    // The file must hold exactly what the stream writer produces, with nothing added by saving.
    EXPECT_EQ(read_file(p), to_bytes(compiled));
    expect_same_chunk(load_chunk(p), compiled);
    // Saving again replaces the file whole.
    write_file(p, std::string(5000, 'x'));
    save_chunk(zevo_test::compile_source(""), p);
    // The old contents were 5000 bytes long, so a tail left over from them would show in the size.
    EXPECT_EQ(fs::file_size(p), 50u);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(BytecodeFileTest, VersionTwoReadsLikeVersionThree) {
    const std::string v3 = to_bytes(zevo_test::compile_source(kEveryTable));
    std::string v2 = v3;
    // Despite its name, v3 holds the version 4 that the writer puts in. Only the byte at offset 4,
    // right after the four-byte magic, is changed, and both files must load into the same chunk,
    // so the tables share one layout.
    v2[4] = 2;
    expect_same_chunk(from_bytes(v2), from_bytes(v3));
}

TEST_F(BytecodeFileTest, ConstantsTheFileCannotHoldComeBackAsNilOrFail) {
    JitChunk c = zevo_test::compile_source("");
    // The dictionary is written as nil. The negative zero and the empty string are the edge cases
    // that have to survive unchanged.
    c.constants = {Value::object(GC::allocate<GCDict>()), Value::number(-0.0), Value::string("")};
    const JitChunk loaded = from_bytes(to_bytes(c));
    EXPECT_TRUE(loaded.constants[0].is_nil());
    // Compared as bits because -0.0 == 0.0 would hold even if the sign were lost.
    EXPECT_EQ(loaded.constants[1].bits, 0x8000000000000000ull);
    ASSERT_TRUE(loaded.constants[2].is_str());
    EXPECT_EQ(loaded.constants[2].as_string()->str, "");

    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::nan("")}) {
        // Writing accepts these numbers; it is the reader that refuses them, and the message comes
        // from there.
        c.constants = {Value::number(bad)};
        EXPECT_EQ(load_error(to_bytes(c)), "Non-finite bytecode number constant") << bad;
    }
}

// A function holding a METHOD_CALL gets its scratch block on loading, when
// it fits in 16-bit register numbers.
TEST_F(BytecodeFileTest, LoadingReservesScratchRegisters) {
    struct Case {
        std::uint16_t nregs;
        std::uint16_t want_nregs;
        std::uint16_t want_count;
    };
    // 65375 + 160 = 65535 still fits in 16 bits. 65376 + 160 = 65536 does not, so that function
    // loads without a scratch block and keeps its count. An empty frame gets a block that starts
    // at register 0.
    for (const Case& k : {Case{65375, 65535, 160}, Case{65376, 65376, 0}, Case{0, 160, 160}}) {
        JitChunk c;
        c.strings = {"m"};
        // Jumps over the function's body, which fills instructions 1 and 2, to the HALT at index
        // 3. The end index 3 is exclusive.
        c.code.emplace_back(JitOp::JUMP, 0, 0, 0, 3, -1, 1);
        c.code.emplace_back(JitOp::METHOD_CALL, 0, 0, 0, 0, 0, 1);
        c.code.emplace_back(JitOp::RETURN_NONE, 0, 0, 0, 0, -1, 1);
        c.code.emplace_back(JitOp::HALT, 0, 0, 0, 0, -1, 0);
        JitFuncInfo fn;
        fn.code_start = 1;
        fn.code_end = 3;
        fn.nregs = k.nregs;
        c.functions.push_back(fn);
        const JitChunk loaded = from_bytes(to_bytes(c));
        const JitFuncInfo& got = loaded.functions[0];
        EXPECT_EQ(got.nregs, k.want_nregs) << k.nregs;
        EXPECT_EQ(got.scratch_count, k.want_count) << k.nregs;
        // The block starts right after the function's own registers, so its base is the old count.
        // Without a block the base is 0, which is also the valid base of the empty frame; the
        // count tells them apart.
        EXPECT_EQ(got.scratch_base, k.want_count ? k.nregs : 0) << k.nregs;
        // The flag uses the first register of the block, and 0xFFFF stands for none.
        EXPECT_EQ(got.reuse_flag_reg, k.want_count ? k.nregs : 0xFFFF) << k.nregs;
    }
}

// ---- corrupt input ------------------------------------------------------------

// A file up to (and including) the instruction count, with no strings,
// constants or globals.
Bytes up_to_code(std::uint32_t ninst, std::uint8_t version = 3) {
    // Nothing follows the instruction count, so a caller either appends that many instructions or
    // leaves the file cut short on purpose.
    return Bytes().header(version).u32(0).u32(0).u32(0).u32(ninst);
}
// A complete file whose only function is `fn_body` (bytes after the name).
Bytes with_function(const Bytes& fn_fields) {
    return Bytes(up_to_code(1)).inst(55).u32(1).str("f").raw(fn_fields.data);
}
// Unlike with_function, this adds no name: class_fields begins with the class name and its parent.
// The function table before it is empty.
Bytes with_class(const Bytes& class_fields) {
    return Bytes(up_to_code(1)).inst(55).u32(0).u32(1).raw(class_fields.data);
}

// Limits are tested in pairs. A string table count of 0x100001 is refused as over the cap, while
// 0x100000 is accepted and then fails because the file ends, which shows that the cap itself is
// allowed. Counts are checked before their entries are read, so a few bytes are enough for each
// case.
TEST_F(BytecodeFileTest, CorruptInputsGiveExactMessages) {
    const std::string valid = to_bytes(zevo_test::compile_source(""));
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // Most files stop right after the faulty field, which also fixes when the check happens:
    // opcode 58 is refused with no operands behind it, where a later check would report truncated
    // data instead.
    const Case cases[] = {
        {"empty", "", "Truncated bytecode header"},
        {"three bytes", "ZEV", "Truncated bytecode header"},
        {"magic alone", "ZEVB", "Truncated bytecode data"},
        {"wrong magic", "ZEVC" + valid.substr(4), "Not a Zevo bytecode file: t.zevo.bc"},
        {"version 5", Bytes().header(5).data, "Bytecode version mismatch (got 5, expected 2 or 3 or 4)"},
        {"version 1", Bytes().header(1).data, "Bytecode version mismatch (got 1, expected 2 or 3 or 4)"},
        {"version 255", Bytes().raw("ZEVB").u8(255).data, "Bytecode version mismatch (got 255, expected 2 or 3 or 4)"},
        {"half a register count", Bytes().raw("ZEVB").u8(3).u8(0).data, "Truncated bytecode data"},
        {"string table over cap", Bytes().header().u32(0x100001).data, "Bytecode string table count exceeds limit"},
        {"string table at cap", Bytes().header().u32(0x100000).data, "Truncated bytecode data"},
        {"string over 16 MiB", Bytes().header().u32(1).u32(0x1000001).data, "Bytecode string length exceeds limit"},
        {"string at 16 MiB", Bytes().header().u32(1).u32(0x1000000).raw("abc").data, "Truncated string"},
        {"string cut short", Bytes().header().u32(1).u32(5).raw("ab").data, "Truncated string"},
        {"value table over cap", Bytes().header().u32(0).u32(0x100001).data, "Bytecode value table count exceeds limit"},
        {"value tag 4", Bytes().header().u32(0).u32(1).u8(4).data, "Invalid bytecode value tag 4"},
        {"value tag 200", Bytes().header().u32(0).u32(1).u8(200).data, "Invalid bytecode value tag 200"},
        {"boolean 2", Bytes().header().u32(0).u32(1).u8(1).u8(2).data, "Invalid bytecode boolean value"},
        {"boolean missing", Bytes().header().u32(0).u32(1).u8(1).data, "Truncated bytecode data"},
        {"number cut short", Bytes().header().u32(0).u32(1).u8(2).u32(0).data, "Truncated bytecode number"},
        {"infinite number", Bytes().header().u32(0).u32(1).u8(2).u64(0x7ff0000000000000ull).data,
         "Non-finite bytecode number constant"},
        {"signalling NaN", Bytes().header().u32(0).u32(1).u8(2).u64(0xfff0000000000001ull).data,
         "Non-finite bytecode number constant"},
        {"string constant cut short", Bytes().header().u32(0).u32(1).u8(3).u32(4).raw("x").data, "Truncated string"},
        {"globals over cap", Bytes().header().u32(0).u32(0).u32(0x100001).data,
         "Bytecode string table count exceeds limit"},
        {"instructions over cap", up_to_code(0x800001).data, "Bytecode instruction count exceeds limit"},
        {"instructions at cap", up_to_code(0x800000).data, "Truncated bytecode data"},
        {"opcode 57 (CLOSE_UPVALS) in a version 3 file", Bytes(up_to_code(1)).u8(57).data, "Invalid bytecode opcode 57"},
        {"opcode 58 before the rest of a version 4 file", Bytes(up_to_code(1, 4)).u8(58).data,
         "Invalid bytecode opcode 58"},
        {"opcode 255", Bytes(up_to_code(1)).u8(255).data, "Invalid bytecode opcode 255"},
        {"instruction cut short", Bytes(up_to_code(1)).u8(55).u16(0).data, "Truncated bytecode data"},
        {"negative line", Bytes(up_to_code(1)).inst(55, 0, 0, 0, 0, -1, -1).data,
         "Invalid negative bytecode source line"},
        {"functions over cap", Bytes(up_to_code(1)).inst(55).u32(0x40001).data,
         "Bytecode function count exceeds limit"},
        {"parameters over cap", with_function(Bytes().u32(0x100001)).data,
         "Bytecode string table count exceeds limit"},
        {"defaults over cap", with_function(Bytes().u32(0).u32(0x100001)).data,
         "Bytecode value table count exceeds limit"},
        {"upvalues over cap", with_function(Bytes().u32(0).u32(0).u32(0x40001)).data,
         "Bytecode upvalue count exceeds limit"},
        {"upvalue flag 2", with_function(Bytes().u32(0).u32(0).u32(1).u8(2)).data,
         "Invalid bytecode upvalue locality flag"},
        {"negative upvalue index", with_function(Bytes().u32(0).u32(0).u32(1).u8(1).i32(-1)).data,
         "Invalid negative bytecode upvalue index"},
        {"function cut short", with_function(Bytes().u32(0).u32(0).u32(0).u64(0)).data, "Truncated bytecode data"},
        {"classes over cap", Bytes(up_to_code(1)).inst(55).u32(0).u32(0x10001).data,
         "Bytecode class count exceeds limit"},
        {"fields over cap", with_class(Bytes().str("C").str("").u32(0x100001)).data,
         "Bytecode class field count exceeds limit"},
        {"negative field slot", with_class(Bytes().str("C").str("").u32(1).str("x").i32(-1)).data,
         "Invalid negative bytecode class field index"},
        {"field named twice", with_class(Bytes().str("C").str("").u32(2).str("x").i32(0).str("x").i32(1)).data,
         "Duplicate bytecode class field name"},
        {"methods over cap", with_class(Bytes().str("C").str("").u32(0).u32(0).u32(0x40001)).data,
         "Bytecode class method count exceeds limit"},
        {"method named twice",
         with_class(Bytes().str("C").str("").u32(0).u32(0).u32(2)
                        .str("m").str("m").u32(0).u32(0).u64(0).u64(1).u16(1)
                        .str("m").str("m").u32(0).u32(0).u64(0).u64(1).u16(1))
             .data,
         "Duplicate bytecode class method name"},
        {"one byte too many", valid + "x", "Trailing data after Zevo bytecode payload: t.zevo.bc"},
        {"last byte missing", valid.substr(0, valid.size() - 1), "Truncated bytecode data"},
        {"structural fault", Bytes(up_to_code(1)).inst(3, 0, 300).u32(0).u32(0).data,
         "Invalid bytecode in t.zevo.bc: instruction 0: source register R300 exceeds frame size 256"},
        {"marker fault",
         Bytes(up_to_code(3)).inst(27, 0, 0, 0, 3).inst(56, 5, 0, 0, kDefaultArgMarker).inst(35).u32(1)
             .str("f").u32(0).u32(0).u32(0).u64(1).u64(3).u16(4).u16(0).u32(0).data,
         "Invalid default-argument marker register in t.zevo.bc: function[0]"},
    };
    // The two fault cases at the end of the table are complete files that only fail validation. A
    // top register count of 0 is checked against a frame of 256, which puts R300 outside it, and
    // the marker names register 5 in a function with only 4.
    for (const Case& c : cases) {
        EXPECT_EQ(load_error(c.bytes), c.message) << c.name;
    }
    // The control: the unaltered file loads, so the one-byte-longer and one-byte-shorter cases
    // fail because of that byte alone.
    EXPECT_EQ(load_error(valid), "");
}

// A stream that fails with a read error right after the payload.
class FailingAfter : public std::streambuf {
public:
    explicit FailingAfter(std::string data) : data_(std::move(data)) {
        // The whole text is offered as the read buffer at once, so underflow is not called until
        // every byte has been consumed. The pointers refer to the member, not to the parameter,
        // and stay valid as long as the object does.
        setg(data_.data(), data_.data(), data_.data() + data_.size());
    }

protected:
    // The stream catches this and sets its bad state rather than end-of-file, which is the
    // difference the reader has to notice.
    int_type underflow() override { throw std::ios_base::failure("device error"); }

private:
    std::string data_;
};

// After the payload the reader looks for one more byte to detect trailing data. A device error at
// that point must not be taken for the proper end of the file.
TEST_F(BytecodeFileTest, ReadErrorAtTheEndIsNotAnEnd) {
    FailingAfter buf(to_bytes(zevo_test::compile_source("")));
    std::istream in(&buf);
    try {
        read_chunk(in, "dev.bc");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot finish reading Zevo bytecode payload: dev.bc");
    }
}

// ---- files -------------------------------------------------------------------

TEST_F(BytecodeFileTest, LoadChecksTheFileFirst) {
    const std::string missing = path("missing.bc");
    EXPECT_EQ(error_of([&] { load_chunk(missing); }), "Cannot read bytecode file: " + missing);
    // A folder exists but cannot be loaded, and gives the same message as a missing file.
    EXPECT_EQ(error_of([&] { load_chunk(dir_.string()); }), "Cannot read bytecode file: " + dir_.string());

    // Sparse files: the size alone decides, nothing is read.
    const std::string big = path("big.bc");
    write_file(big, "ZEVB");
    // 0x10000000 is 256 MiB, so this is one byte over the limit.
    fs::resize_file(big, 0x10000001);
    EXPECT_EQ(error_of([&] { load_chunk(big); }), "Bytecode file exceeds 256 MiB loader limit: " + big);
    fs::resize_file(big, 0x10000000);
    // At exactly 256 MiB the size is accepted and reading begins. The bytes after the magic are
    // the zeros that resizing added, hence version 0.
    EXPECT_EQ(error_of([&] { load_chunk(big); }), "Bytecode version mismatch (got 0, expected 2 or 3 or 4)");

    // The second argument only supplies the words at the start of the message, so the same limit
    // can be reported for other kinds of file.
    EXPECT_EQ(error_of([&] { validate_bytecode_file_size(big, "Model file"); }), "");
    fs::resize_file(big, 0x10000001);
    EXPECT_EQ(error_of([&] { validate_bytecode_file_size(big, "Model file"); }),
              "Model file exceeds 256 MiB loader limit: " + big);
    // The size check does not report a missing file; load_chunk has its own message for that.
    EXPECT_EQ(error_of([&] { validate_bytecode_file_size(missing, "Model file"); }), "");
}

// Feeds `head` and then `body` `repeat` times into the FIFO at p from a
// thread; the reader may stop early (the write then fails and ends).
class FifoWriter {
public:
    // Ignoring SIGPIPE turns a write to a pipe that the reader has closed into a failed call; by
    // default the signal would end the whole test process.
    FifoWriter(const std::string& p, std::string head, std::string body = "", int repeat = 0)
        : old_(std::signal(SIGPIPE, SIG_IGN)),
          thread_([p, head = std::move(head), body = std::move(body), repeat] {
              // Opening a FIFO for writing waits until somebody opens it for reading. Each writer
              // therefore needs a load of the same path, or the join in the destructor would never
              // return.
              const int fd = ::open(p.c_str(), O_WRONLY);
              if (fd < 0) return;
              bool ok = write_all(fd, head);
              for (int r = 0; ok && r < repeat; ++r) ok = write_all(fd, body);
              ::close(fd);
          }) {}
    ~FifoWriter() {
        // The thread must be finished before the old handler comes back, because it may still be
        // writing to a closed pipe.
        thread_.join();
        std::signal(SIGPIPE, old_);
    }

private:
    static bool write_all(int fd, const std::string& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            // A pipe may take only part of the bytes in one call, so the loop continues from where
            // the last write stopped.
            const ssize_t w = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (w <= 0) return false;
            at += static_cast<std::size_t>(w);
        }
        return true;
    }

    // Members are initialized in the order in which they are declared, so this must stay above
    // thread_: the signal is then ignored before the thread can write.
    void (*old_)(int);
    std::thread thread_;
};

// A pipe has no size to check in advance: it loads like a file, and the
// 256 MiB limit still holds for it.
TEST_F(BytecodeFileTest, SourcesWithoutASizeAreCappedToo) {
    const std::string p = path("pipe.bc");
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    const JitChunk c = zevo_test::compile_source(kEveryTable);
    {
        // The braces end the writer's life after each load, so its thread has closed the pipe
        // before the next writer opens it.
        FifoWriter writer(p, to_bytes(c));
        expect_same_chunk(load_chunk(p), c);
    }
    {
        FifoWriter writer(p, to_bytes(c) + "x");
        EXPECT_EQ(error_of([&] { load_chunk(p); }), "Trailing data after Zevo bytecode payload: " + p);
    }
    // 17 strings of 16 MiB: each within its cap, together past the limit.
    {
        // 17 * 16 MiB = 272 MiB. Sixteen strings with their length prefixes already pass 256 MiB,
        // so the reader gives up and closes the pipe, and the writer's next write fails and ends
        // its thread.
        FifoWriter writer(p, Bytes().header().u32(17).data, Bytes().str(std::string(0x1000000, 'z')).data, 17);
        EXPECT_EQ(error_of([&] { load_chunk(p); }), "Bytecode file exceeds 256 MiB loader limit: " + p);
    }
}

TEST_F(BytecodeFileTest, SaveFailuresLeaveTheOldFileAndNoTemporary) {
    const JitChunk c = zevo_test::compile_source(kEveryTable);
    const std::string no_folder = path("absent/prog.bc");
    // Saving does not create missing folders.
    EXPECT_EQ(error_of([&] { save_chunk(c, no_folder); }), "Cannot write bytecode file: " + no_folder);

    // A folder in the way: the rename fails and the folder stays.
    const std::string folder = path("taken");
    fs::create_directory(folder);
    // The file inside shows that the folder's contents survive, not just its name.
    write_file(folder + "/inside", "keep");
    EXPECT_EQ(error_of([&] { save_chunk(c, folder); }), "Cannot write bytecode file: " + folder);
    EXPECT_EQ(read_file(folder + "/inside"), "keep");
    // The new bytes had been written under a temporary name beside the target before the rename
    // failed, so this checks that the name was removed.
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(BytecodeFileTest, FailedWriteIsReportedAndChangesNothing) {
    const JitChunk c = zevo_test::compile_source(kEveryTable);
    const std::string p = path("prog.bc");
    // The short old text has to survive. It would be lost if saving opened the target directly and
    // then failed part-way.
    write_file(p, "previous contents");
    // In a child: a file-size limit below the program's size makes a write
    // fail half-way (EFBIG instead of the signal).
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit are 100 bytes. They apply only to the child, so the
        // parent can go on writing files normally.
        rlimit lim{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        int code = 3;
        try {
            save_chunk(c, p);
            code = 1;  // reported success
        } catch (const std::runtime_error& e) {
            // Exit code 0 means the expected message, 1 that the save claimed success, 2 some
            // other message. The child leaves with _exit, which skips the fixture's teardown that
            // would delete the folder while the parent still needs it.
            code = std::string(e.what()) == "Cannot write bytecode file: " + p ? 0 : 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // False when a signal ended the child, in which case there is no exit code to look at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(p), "previous contents");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(BytecodeFileTest, SavedFileGetsAPlainModeOrKeepsTheOneItReplaces) {
    const JitChunk c = zevo_test::compile_source("");
    const std::string fresh = path("fresh.bc");
    save_chunk(c, fresh);
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    // A new file gets what an ordinary create would give: with a umask of 022 that is 0644. The
    // mask 07777 drops the file type bits from st_mode.
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~static_cast<unsigned>(zevo_current_umask()));
    const std::string shared = path("shared.bc");
    write_file(shared, "old");
    ::chmod(shared.c_str(), 0644);
    save_chunk(c, shared);
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    // The replaced file's mode wins over the umask: with a umask of 077 a new file would get 0600,
    // but this one stays 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(BytecodeSizes, CountsThatDoNotFitThirtyTwoBitsAreRefused) {
    // The largest 32-bit value is still accepted. One more, 2 to the 32nd, would turn into 0 if it
    // were simply cast, and the file would then claim an empty table.
    EXPECT_EQ(bytecode_u32_size(0xFFFFFFFFu, "instruction"), 0xFFFFFFFFu);
    EXPECT_EQ(error_of([] { bytecode_u32_size(std::size_t{1} << 32, "instruction"); }),
              "Bytecode instruction count exceeds limit");
    // The third argument changes the wording from count to length.
    EXPECT_EQ(error_of([] { bytecode_u32_size(std::size_t{1} << 32, "string", true); }),
              "Bytecode string length exceeds limit");
}

}  // namespace
