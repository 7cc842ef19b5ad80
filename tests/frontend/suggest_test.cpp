#include "frontend/suggest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Suggest, EditDistance) {
    struct Case {
        std::string a, b;
        int want;
    } cases[] = {
        {"", "", 0},
        {"", "abc", 3},
        {"abc", "", 3},
        {"abc", "abc", 0},
        {"kitten", "sitting", 3},
        {"sitting", "kitten", 3},
        {"Print", "print", 1},  // byte-exact: no case folding here
        {"pritn", "print", 2},
        {"flaw", "lawn", 2},
        {"a", "b", 1},
        {"ab", "ba", 2},
        {"abcdef", "azced", 3},
        {"한", "항", 1},  // Hangul syllables sharing two of three bytes
        {"한", "", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(zevo_distance(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(Suggest, ChoosesClosestWithinThreshold) {
    const std::vector<std::string> words = {"is", "if", "then", "else", "end", "while", "do",
                                            "print", "print_n", "input", "exit", "clock", "type"};
    struct Case {
        std::string name;
        std::vector<std::string> candidates;
        std::string want;
    } cases[] = {
        {"pritn", {"print", "input"}, "print"},
        {"PRINT", {"print"}, "print"},     // ASCII case is ignored
        {"prnt", {"Print"}, "Print"},      // returned as spelled in the list
        {"Then", words, "then"},
        {"then", words, "then"},           // an exact match is returned too
        {"ab", {"abc", "abd"}, "abc"},     // tie: the first wins
        {"ab", {"xyz", "abc", "ab"}, "ab"},  // a later, strictly closer one replaces
        {"xy", {"abc"}, ""},
        {"", {"a", ""}, ""},
        {"print", {}, ""},
        // Threshold by byte length of the name: 1 below 4, 2 for 4-5, 3 from 6.
        {"abc", {"abd"}, "abd"},
        {"abc", {"axy"}, ""},
        {"abcd", {"abxy"}, "abxy"},
        {"abcd", {"axyz"}, ""},
        {"abcde", {"abxyz"}, ""},
        {"abcdef", {"abcxyz"}, "abcxyz"},
        {"abcdef", {"abxyzw"}, ""},
        {"whiel", words, "while"},
        {"retrun", {"return"}, "return"},
        // Non-ASCII bytes are not folded and count by bytes.
        {"한글", {"한극"}, "한극"},   // 6 bytes: threshold 3, distance 2
        {"É", {"é", "É"}, "É"},
        {"", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(zevo_suggest(c.name, c.candidates), c.want) << c.name;
}
