/*
 * Tests how command line words, language names and environment flags become settings.
 * parse_options fills an EngineOptions and a language string passed in by the caller, so each test
 * starts from fresh values and inspects both afterwards.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

using zevo::cli::EngineOptions;
using zevo::cli::normalize_language;
using zevo::cli::parse_options;

TEST(Options, LanguageWords) {
    // Case and surrounding blanks are ignored. An empty word selects "en", while an unknown one
    // such as "fr" gives an empty result, which keeps the two apart.
    struct Case { const char* word; const char* want; } cases[] = {
        {"", "en"}, {"en", "en"}, {" English ", "en"}, {"DEFAULT", "en"},
        {"ko", "ko"}, {" KO ", "ko"}, {"Korean", "ko"}, {"kr", "ko"}, {"fr", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_language(c.word), c.want) << c.word;
}

TEST(Options, PositionalWordsAndDoubleDash) {
    // Options are still recognised after the script name, until "--" passes the remaining words
    // through untouched. A "--" before the script only ends option parsing, and an unknown option
    // is itself taken as the script path.
    struct Case {
        std::vector<std::string> args;
        std::string script;
        std::vector<std::string> script_args;
        bool jit;
    } cases[] = {
        {{"zevo", "prog.zevo", "--jit", "a", "b"}, "prog.zevo", {"a", "b"}, true},
        {{"zevo", "prog.zevo", "--", "--jit", "a"}, "prog.zevo", {"--jit", "a"}, false},
        {{"zevo", "--", "prog.zevo", "x"}, "prog.zevo", {"x"}, false},
        {{"zevo", "--frobnicate", "prog.zevo"}, "--frobnicate", {"prog.zevo"}, false},
    };
    for (const auto& c : cases) {
        EngineOptions o;
        std::string lang = "en";
        auto r = parse_options(c.args, o, lang);
        EXPECT_FALSE(r.exit_now);
        EXPECT_EQ(o.script_path, c.script);
        EXPECT_EQ(o.script_args, c.script_args);
        EXPECT_EQ(o.jit, c.jit);
    }
}

TEST(Options, LaterWordsOverrideAndValuesAreConsumed) {
    EngineOptions o;
    std::string lang = "en";
    // The later --strict beats --legacy-types. --out takes the next word whatever it looks like,
    // so "--check" becomes the path and the check flag stays off.
    parse_options({"zevo", "--legacy-types", "--strict", "--out", "--check", "--lang", "Korean", "f.zevo"}, o, lang);
    EXPECT_TRUE(o.strict_types);
    EXPECT_EQ(o.output_path, "--check");
    EXPECT_FALSE(o.check);
    EXPECT_EQ(lang, "ko");
    EXPECT_EQ(o.script_path, "f.zevo");
}

TEST(Options, EnvFlags) {
    // Only an unset variable, "0" and lower-case "false" turn a flag off; the comparison is exact,
    // so "FALSE", "no" and even an empty value turn it on.
    struct Case { const char* value; bool want; } cases[] = {
        {nullptr, false}, {"0", false}, {"false", false}, {"1", true}, {"FALSE", true}, {"", true}, {"no", true},
    };
    for (const auto& c : cases) {
        if (c.value) setenv("ZEVO_TEST_FLAG", c.value, 1);
        else unsetenv("ZEVO_TEST_FLAG");
        EXPECT_EQ(zevo::cli::env_flag_enabled("ZEVO_TEST_FLAG"), c.want) << (c.value ? c.value : "(unset)");
    }
    unsetenv("ZEVO_TEST_FLAG");
}
