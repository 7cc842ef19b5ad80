// Damaged bytecode files: valid files flipped, overwritten, cut short and
// extended at random (fixed seed). Each one must either load or fail with
// the reader's std::runtime_error; nothing may crash, hang or trip the
// sanitizers. A file that does load must write and load again.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "bytecode/bytecode_bytes.h"
#include "bytecode/bytecode_file.h"
#include "bytecode/compile_helpers.h"
#include "bytecode/dump.h"
#include "vm/gc.h"

namespace {

// splitmix64: the same sequence on every standard library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t state_;
};

const char* const kSeedPrograms[] = {
    "",
    "x is 1\ny is \"two\"\nprint x + 2, y\n",
    "func add(a, b is 10) do\n  return a + b\nend\nprint add(1)\n",
    "func outer() do\n  n is 1\n  func middle() do\n    func inner() do\n      return n\n    end\n"
    "    return inner\n  end\n  return middle\nend\ntwice is |x, y is 2| x * y\nprint twice(4)\n",
    "class Animal do\n  name is \"a\"\n  legs is 4\n  func init(n) do\n    self.name is n\n  end\n"
    "  func speak(times is 1) do\n    return self.name + \"!\"\n  end\nend\n"
    "class Dog extends Animal do\n  func bark() do\n    return self.speak(2)\n  end\nend\n"
    "d is new Dog(\"rex\")\nprint d.bark()\n",
    "m is {\"a\": 1, \"b\": [1, 2.5, \"c\"]}\nfor k, v in m do\n  try\n    print k, v\n  catch e\n"
    "    print e\n  end\nend\nwhile false do\n  break\nend\n",
};

// A hand-made file with the forms the compiler never emits: the
// class-default DEF_CLASS and a bare default-argument marker.
std::string class_default_seed() {
    JitChunk c;
    c.top_regs = 4;
    c.global_names = {"A"};
    JitClassInfo cls;
    cls.name = "A";
    cls.field_index = {{"x", 0}, {"y", 1}};
    cls.field_defaults = {Value::number(1.0), Value::boolean(true)};
    c.classes.push_back(cls);
    c.code.emplace_back(JitOp::JUMP, 0, 0, 0, 3, -1, 1);
    c.code.emplace_back(JitOp::NOP, 1, 0, 1, kDefaultArgMarker, -1, 1);
    c.code.emplace_back(JitOp::RETURN_NONE, 0, 0, 0, 0, -1, 1);
    c.code.emplace_back(JitOp::DEF_CLASS, 2, 2, 0x5346, 0, 0, 2);
    c.code.emplace_back(JitOp::HALT, 0, 0, 0, 0, -1, 0);
    JitFuncInfo fn;
    fn.params = {"p"};
    fn.defaults = {Value::nil()};
    fn.code_start = 1;
    fn.code_end = 3;
    fn.nregs = 2;
    c.functions.push_back(fn);
    return zevo_test::to_bytes(c);
}

// Values that make counts, lengths, indexes and ranges interesting.
const std::uint32_t kEdgeWords[] = {0,          1,          2,          0x7F,       0xFF,       0xFFFF,
                                    0x10000,    0x40000,    0x40001,    0x100000,   0x100001,   0x800000,
                                    0x800001,   0x1000000,  0x1000001,  0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                    0x53444654, 0x5346};

std::string mutate(const std::string& seed, Rng& rng) {
    std::string b = seed;
    switch (rng.below(7)) {
    case 0: {  // flip one to four bits
        const std::size_t flips = 1 + rng.below(4);
        for (std::size_t i = 0; i < flips && !b.empty(); ++i) {
            b[rng.below(b.size())] ^= static_cast<char>(1u << rng.below(8));
        }
        break;
    }
    case 1:  // overwrite a byte
        if (!b.empty()) b[rng.below(b.size())] = static_cast<char>(rng.next());
        break;
    case 2:  // cut short
        b.resize(rng.below(b.size()));
        break;
    case 3: {  // extend with random bytes
        const std::size_t n = 1 + rng.below(16);
        for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<char>(rng.next()));
        break;
    }
    case 4: {  // an edge value over four bytes anywhere
        if (b.size() < 4) break;
        const std::uint32_t w = kEdgeWords[rng.below(std::size(kEdgeWords))];
        const std::size_t at = rng.below(b.size() - 3);
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((w >> (8 * i)) & 0xFF);
        break;
    }
    case 5: {  // insert random bytes in the middle
        const std::size_t at = rng.below(b.size() + 1);
        std::string extra;
        const std::size_t n = 1 + rng.below(8);
        for (std::size_t i = 0; i < n; ++i) extra.push_back(static_cast<char>(rng.next()));
        b.insert(at, extra);
        break;
    }
    default: {  // remove a few bytes from the middle
        if (b.empty()) break;
        const std::size_t at = rng.below(b.size());
        b.erase(at, 1 + rng.below(8));
        break;
    }
    }
    return b;
}

class BytecodeMutationTest : public zevo_test::CompilerTest {};

TEST_F(BytecodeMutationTest, DamagedFilesNeverCrashTheReader) {
    std::vector<std::string> seeds;
    for (const char* src : kSeedPrograms) seeds.push_back(zevo_test::to_bytes(zevo_test::compile_source(src)));
    seeds.push_back(class_default_seed());
    for (const std::string& s : seeds) ASSERT_EQ(zevo_test::load_error(s), "");
    GC::shutdown();

    Rng rng(0x5A455642);  // fixed: every run tries the same files
    constexpr int kCases = 4000;
    int loaded = 0, refused = 0;
    for (int i = 0; i < kCases; ++i) {
        const std::string& seed = seeds[rng.below(seeds.size())];
        std::string bytes = mutate(seed, rng);
        if (rng.below(4) == 0) bytes = mutate(bytes, rng);  // sometimes two faults at once
        try {
            JitChunk chunk = zevo_test::from_bytes(bytes);
            ++loaded;
            // What loads is sound enough to list, write and load again.
            std::ostringstream listing;
            dump_chunk(chunk, listing);
            const std::string again = zevo_test::to_bytes(chunk);
            EXPECT_EQ(zevo_test::load_error(again), "") << "case " << i;
        } catch (const std::runtime_error&) {
            ++refused;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "case " << i << ": unexpected exception: " << e.what();
        }
        if (i % 256 == 255) GC::shutdown();  // drop the strings of earlier cases
    }
    // Both outcomes must occur, or the mutations test nothing.
    EXPECT_GT(loaded, 50);
    EXPECT_GT(refused, kCases / 2);
}

}  // namespace
