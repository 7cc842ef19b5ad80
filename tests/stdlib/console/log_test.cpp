// Log records: the text line (time by pattern), JSON records compared after
// parsing, level filtering and the log file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/console/console_test_util.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/json_io.h"
#include "stdlib/host/host_test_util.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::CaptureOut;
using builtin_test::error_of;
using builtin_test::num;
using builtin_test::str;
using console_test::full_match;

// Matches the shape of a time such as 2001-02-03T04:05:06, with no fraction and no zone suffix.
// The value itself is not compared, as it depends on the clock.
const std::string kTime = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d";

// Logging settings last for the process; every test starts from the defaults
// and puts them back.
class Log : public builtin_test::HeapTest {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        // The reset calls builtins with Value arguments, so it runs before the base class shuts
        // the heap down.
        reset();
        HeapTest::TearDown();
    }
    // Restores level debug, text records and no log file. It goes through the same builtins that
    // the tests exercise.
    static void reset() {
        call("log_set_level", {str("debug")});
        call("log_set_json", {Value::boolean(false)});
        call("log_set_file", {str("")});
    }
};

// Splits text at newlines and drops them: "a\nb\n" gives "a" and "b", an empty text gives no
// lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    // start is one past the last newline, so it equals the size just when the text is empty or
    // ends in a newline. A leftover tail is reported here and is not in the returned list.
    EXPECT_EQ(start, text.size()) << "unterminated line in: " << text;
    return lines;
}

TEST_F(Log, TextRecordShowsLevelLocalTimeAndMessage) {
    const char* old_tz = std::getenv("TZ");
    // Copies the value, because setenv may invalidate the pointer that getenv returned. Afterwards
    // old_tz serves merely as a flag for whether TZ was set.
    const std::string saved = old_tz ? old_tz : "";
    setenv("TZ", "UTC", 1);
    CaptureOut out;
    call("log_info", {str("a"), num(1)});
    call("log_warn", {});
    call("log_event", {str("audit"), num(2.5)});
    // Restored before the first ASSERT, which could leave the test early. A variable that was
    // unset is removed again rather than left empty.
    if (old_tz) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    const auto lines = lines_of(out.text());
    ASSERT_EQ(lines.size(), 3u) << out.text();
    // Arguments are joined with one space, so "a" and 1 give "a 1".
    EXPECT_TRUE(full_match("\\[INFO " + kTime + "\\] a 1", lines[0])) << lines[0];
    // Without arguments the message is empty, but the space after the bracket is still written.
    EXPECT_TRUE(full_match("\\[WARN " + kTime + "\\] ", lines[1])) << lines[1];
    // log_event takes its first argument as the level word and shows it in upper case, even when
    // it is not one of the settable levels.
    EXPECT_TRUE(full_match("\\[AUDIT " + kTime + "\\] 2.5", lines[2])) << lines[2];
}

TEST_F(Log, JsonRecordsCarryFieldsOnlyWhenGiven) {
    // The switch goes by truthiness, not by the word: "no" is a non-empty string, so JSON records
    // are turned on.
    EXPECT_TRUE(call("log_set_json", {str("no")}).is_true());
    GCDict* fields = GC::allocate<GCDict>();
    GCArray* ids = GC::allocate<GCArray>();
    ids->elements = {num(1), str("two\n")};
    fields->entries["ids"] = Value::object(ids);
    fields->entries["ok"] = Value::boolean(true);
    CaptureOut out;
    call("log_event", {str("Error"), str("disk \"full\""), Value::object(fields)});
    call("log_info", {str("plain")});
    const auto lines = lines_of(out.text());
    // The newline inside "two\n" has to be escaped in the JSON, or the first record would spread
    // over more than one line.
    ASSERT_EQ(lines.size(), 2u);

    const Value first = ZevoStd::json_parse_document(lines[0], 1);
    ASSERT_TRUE(first.is_dict());
    // The four entries are level, message, time and fields. The second record below has three,
    // because the fields key is left out rather than set to nil.
    EXPECT_EQ(first.as_dict()->entries.size(), 4u);
    EXPECT_EQ(first.dict_get("level").to_str(), "ERROR");
    EXPECT_EQ(first.dict_get("message").to_str(), "disk \"full\"");
    EXPECT_TRUE(full_match(kTime, first.dict_get("time").to_str()));
    EXPECT_EQ(ZevoStd::json_stringify_value(first.dict_get("fields").dict_get("ids")), "[1,\"two\\n\"]");
    EXPECT_TRUE(first.dict_get("fields").dict_get("ok").is_true());

    const Value second = ZevoStd::json_parse_document(lines[1], 1);
    EXPECT_EQ(second.as_dict()->entries.size(), 3u);
    EXPECT_EQ(second.dict_get("level").to_str(), "INFO");
    EXPECT_EQ(second.dict_get("message").to_str(), "plain");
}

TEST_F(Log, CyclicFieldsFailAfterNothingIsWritten) {
    call("log_set_json", {num(1)});
    GCDict* fields = GC::allocate<GCDict>();
    // The dictionary holds itself, so turning it into JSON can't finish and must be refused.
    fields->entries["self"] = Value::object(fields);
    CaptureOut out;
    // The error comes from the JSON writer and keeps its name, json_stringify, although log_event
    // was called.
    EXPECT_EQ(error_of("log_event", {str("info"), str("m"), Value::object(fields)}),
              "json_stringify(): value contains itself");
    EXPECT_EQ(out.text(), "");
    // The lock was released: the next record goes through.
    call("log_info", {str("after")});
    EXPECT_EQ(lines_of(out.text()).size(), 1u);
}

TEST_F(Log, LevelsFilterByRank) {
    struct Case {
        const char* current;
        const char* record;
        bool written;
    };
    // A record is written when its rank is at least that of the current level. "audit" passes at
    // info but not at warn, so an unknown word ranks below warn and no lower than info. Level
    // names ignore case and "WARNING" is accepted for warn. A record whose own level is "off" ties
    // with the setting "off" and is still written.
    const Case cases[] = {
        {"debug", "debug", true},  {"debug", "trace", false}, {"trace", "trace", true},
        {"trace", "nonsense", true}, {"info", "debug", false}, {"info", "audit", true},
        {"warn", "audit", false},  {"WARNING", "warning", true}, {"error", "warn", false},
        {"fatal", "fatal", true},  {"off", "fatal", false},   {"off", "off", true},
    };
    for (const Case& c : cases) {
        call("log_set_level", {str(c.current)});
        // A new capture for each case, so that text from an earlier record can't make this one
        // look written.
        CaptureOut out;
        call("log_event", {str(c.record), str("m")});
        EXPECT_EQ(!out.text().empty(), c.written) << c.current << " / " << c.record;
    }
    call("log_set_level", {str("off")});
    CaptureOut out;
    call("log_info", {str("dropped")});
    call("log_error", {str("dropped")});
    EXPECT_EQ(out.text(), "");
}

TEST_F(Log, SettingAndReadingTheLevel) {
    EXPECT_EQ(call("log_get_level", {}).to_str(), "DEBUG");
    // The setter returns the normalized name: "warning" comes back as "WARN".
    EXPECT_EQ(call("log_set_level", {str("warning")}).to_str(), "WARN");
    // log_level reads the level without an argument and sets it with one; both forms return the
    // level in force afterwards.
    EXPECT_EQ(call("log_level", {}).to_str(), "WARN");
    EXPECT_EQ(call("log_level", {str("Fatal")}).to_str(), "FATAL");
    EXPECT_EQ(call("log_get_level", {}).to_str(), "FATAL");
    const std::string bad = "log_set_level(): level must be TRACE, DEBUG, INFO, WARN, ERROR, FATAL, or OFF";
    EXPECT_EQ(error_of("log_set_level", {str("verbose")}), bad);
    EXPECT_EQ(error_of("log_set_level", {str("")}), bad);
    EXPECT_EQ(error_of("log_level", {str("verbose")}), bad);
    // A bad value given to log_level is reported under the name log_set_level, while a wrong
    // argument count is reported under log_level.
    EXPECT_EQ(error_of("log_level", {num(3)}), "log_set_level(): arg 1 must be a string, got 3");
    EXPECT_EQ(error_of("log_level", {num(3), num(4)}), "log_level(): expected 0..1 arg(s), got 2");
    // A failed change keeps the old level.
    EXPECT_EQ(call("log_get_level", {}).to_str(), "FATAL");
}

TEST_F(Log, EventArgumentErrors) {
    // An explicit nil is not the same as leaving the fields out; it is refused like any other
    // value that is not a dictionary.
    EXPECT_EQ(error_of("log_event", {str("info"), str("m"), Value::nil()}), "log_event(): fields must be a dictionary");
    // The fields are checked before the level.
    EXPECT_EQ(error_of("log_event", {num(1), str("m"), num(2)}), "log_event(): fields must be a dictionary");
    EXPECT_EQ(error_of("log_event", {num(1), str("m")}), "log_event(): arg 1 must be a string, got 1");
    EXPECT_EQ(error_of("log_event", {str("info")}), "log_event(): expected 2..3 arg(s), got 1");
    EXPECT_EQ(error_of("log_set_json", {}), "log_set_json(): expected 1 arg(s), got 0");
    EXPECT_EQ(error_of("log_set_file", {num(1)}), "log_set_file(): arg 1 must be a string, got 1");
}

TEST_F(Log, FileReceivesEveryRecord) {
    host_test::ScratchDir dir;
    // Neither folder exists yet, so the first record has to create both before it can open the
    // file.
    const std::string path = dir.path("new/deeper/app.log");
    EXPECT_TRUE(call("log_set_file", {str(path.c_str())}).is_true());
    // Appending: nothing is created before the first record.
    EXPECT_FALSE(std::filesystem::exists(dir.path("new")));
    CaptureOut out;
    call("log_info", {str("one")});
    call("log_set_json", {Value::boolean(true)});
    call("log_error", {str("two")});
    // File and standard output carry the same bytes, across the change from text to JSON records.
    EXPECT_EQ(host_test::slurp(path), out.text());
    EXPECT_EQ(lines_of(out.text()).size(), 2u);

    // Not appending empties the file at once.
    EXPECT_TRUE(call("log_set_file", {str(path.c_str()), num(0)}).is_true());
    EXPECT_EQ(host_test::slurp(path), "");
    call("log_info", {str("three")});
    // "yes" is truthy, so this reopens for appending and the record "three" is kept; "four"
    // becomes the second line.
    call("log_set_file", {str(path.c_str()), str("yes")});
    call("log_info", {str("four")});
    const auto lines = lines_of(host_test::slurp(path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(ZevoStd::json_parse_document(lines[1], 1).dict_get("message").to_str(), "four");

    // The empty path stops file logging.
    EXPECT_TRUE(call("log_set_file", {str("")}).is_true());
    call("log_info", {str("five")});
    EXPECT_EQ(lines_of(host_test::slurp(path)).size(), 2u);
}

TEST_F(Log, FileThatCannotBeOpenedFailsEveryRecord) {
    host_test::ScratchDir dir;
    const std::string folder = dir.root();
    // A folder can't be opened for writing. In appending mode that stays unnoticed here and shows
    // up at each record instead.
    call("log_set_file", {str(folder.c_str())});
    CaptureOut out;
    const std::string expected = "log(): cannot open log file '" + folder + "'";
    EXPECT_EQ(error_of("log_info", {str("a")}), expected);
    EXPECT_EQ(error_of("log_info", {str("b")}), expected);
    // Standard output got both records first.
    EXPECT_EQ(lines_of(out.text()).size(), 2u);
    // Without appending the file is opened at once to empty it, so the error comes from
    // log_set_file itself.
    EXPECT_EQ(error_of("log_set_file", {str(folder.c_str()), Value::boolean(false)}),
              "log_set_file(): cannot open '" + folder + "'");
    // "file" is a regular file, so no folder "sub" can be made below it. The nil passed next is
    // falsy and asks for the immediate open.
    const std::string blocked = dir.put("file", "x") + "/sub/app.log";
    EXPECT_EQ(error_of("log_set_file", {str(blocked.c_str()), Value::nil()}),
              "log_set_file(): cannot open '" + blocked + "'");
}

}  // namespace
