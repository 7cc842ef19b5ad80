// The JSON-file database builtins, each test in a fresh temporary folder.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_lock.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/db_files.h"
#include "stdlib/data/db_values.h"
#include "stdlib/data/json_io.h"
#include "vm/objects.h"

namespace {

namespace fs = std::filesystem;
using builtin_test::call;
using builtin_test::error_of;
using builtin_test::num;
using builtin_test::str;

// Runs the database builtins by name against real JSON files and checks the returned value, the
// exact bytes left on disk and the text of any error. The fixture gives each test its own folder:
// put writes a starting file, call or error_of runs a builtin on a path made by p, and get or
// listing shows what is on disk afterwards. parse_json builds arguments from literal JSON, and
// canon turns results back into one-line text for comparison. One test lowers the process-wide
// file-size limit and restores it before its later checks. Another forks writers that share the
// folder, and the parent inspects the files once they have exited.
Value parse_json(const std::string& text) { return ZevoStd::json_parse_document(text, 1); }

// Prints with zero indent and then drops the line breaks, which leaves one line. JSON escapes a
// newline inside a string, so only layout is removed. The expected texts list dict keys in sorted
// order, so write new expectations that way too.
std::string canon(Value v) {
    std::string s = ZevoStd::json_pretty_value(v, 0, 0);
    std::erase(s, '\n');
    return s;
}

class Db : public builtin_test::HeapTest {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the template has to be a mutable
        // string, and dir_ can be set only after the call succeeds.
        std::string templ = (fs::temp_directory_path() / "zevo_db_test_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        // The error_code overload reports a failed removal through ec instead of throwing, so the
        // base TearDown below still runs.
        std::error_code ec;
        fs::remove_all(dir_, ec);
        HeapTest::TearDown();
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    Value p(const std::string& name) const { return Value::string(path(name)); }

    // Creates the parent folders first, so a test can name a nested file directly. The stream is a
    // temporary that closes at the end of its statement, so the bytes are on file before the
    // builtin under test opens it. Binary mode keeps them exactly as given.
    void put(const std::string& name, const std::string& bytes) const {
        fs::create_directories(fs::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // A file that cannot be opened yields an empty string, so a comparison with "" cannot tell a
    // missing file from an empty one; use listing for that.
    std::string get(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Names in the folder, to prove no temporary file is left behind.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before tests compare
        // them with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(Db, KeyValueRoundTrip) {
    // db_set returns the number of bytes written: {"k":1} is 7 characters. The folders t and new
    // do not exist yet, so this also shows that a write creates missing parents.
    EXPECT_EQ(call("db_set", {p("t/new/db.json"), str("k"), num(1)}).as_num(), 7);
    EXPECT_EQ(get("t/new/db.json"), "{\"k\":1}");
    // Setting an existing key replaces its value, even with one of another type, and the count is
    // that of the whole new file: {"k":"v"} is 9.
    EXPECT_EQ(call("db_set", {p("t/new/db.json"), str("k"), str("v")}).as_num(), 9);
    EXPECT_EQ(get("t/new/db.json"), "{\"k\":\"v\"}");

    const Value db = p("kv.json");
    // The keys go in as a, B, ab but are expected back as B, a, ab: byte order, in which upper
    // case sorts before lower case, not insertion order.
    for (const char* key : {"a", "B", "ab"}) call("db_set", {db, str(key), parse_json("[1,{\"x\":null}]")});
    call("db_set", {db, str("n"), Value::nil()});
    EXPECT_EQ(canon(call("db_keys", {db})), "[\"B\",\"a\",\"ab\",\"n\"]");
    EXPECT_EQ(canon(call("db_get", {db, str("ab")})), "[1,{\"x\":null}]");
    // A stored nil is a stored value: the default does not replace it.
    EXPECT_TRUE(call("db_get", {db, str("n"), num(5)}).is_nil());
    EXPECT_EQ(call("db_get", {db, str("zz"), num(5)}).as_num(), 5);
    EXPECT_TRUE(call("db_get", {db, str("zz")}).is_nil());
    EXPECT_TRUE(call("db_has", {db, str("n")}).is_true());
    EXPECT_TRUE(call("db_has", {db, str("zz")}).is_false());
    EXPECT_EQ(canon(call("db_all", {db})), "{\"B\":[1,{\"x\":null}],\"a\":[1,{\"x\":null}],\"ab\":[1,{\"x\":null}],\"n\":null}");

    // The result tells whether the key was there: true here, false for the absent key in
    // spaced.json below.
    EXPECT_TRUE(call("db_delete", {db, str("a")}).is_true());
    EXPECT_TRUE(call("db_has", {db, str("a")}).is_false());
    EXPECT_EQ(canon(call("db_keys", {db})), "[\"B\",\"ab\",\"n\"]");
    // Nothing changes when the key is absent, not even the layout.
    put("spaced.json", "{ \"a\" : 1 }");
    // The odd spacing acts as a marker. Any rewrite would produce the compact form, so unchanged
    // bytes prove that no write took place.
    EXPECT_TRUE(call("db_delete", {p("spaced.json"), str("zz")}).is_false());
    EXPECT_EQ(get("spaced.json"), "{ \"a\" : 1 }");
    // Returned values are detached from the file.
    Value all = call("db_all", {p("spaced.json")});
    all.dict_set("b", num(2));
    EXPECT_EQ(get("spaced.json"), "{ \"a\" : 1 }");
}

TEST_F(Db, MissingFilesAreEmptyAndReadingCreatesNothing) {
    // The folder sub is missing as well, so the final listing also catches a builtin that creates
    // a parent folder or a lock file for a database that does not exist.
    const Value db = p("sub/none.json");
    EXPECT_TRUE(call("db_get", {db, str("k")}).is_nil());
    EXPECT_EQ(call("db_get", {db, str("k"), str("d")}).as_str(), "d");
    EXPECT_TRUE(call("db_has", {db, str("k")}).is_false());
    // The three changing builtins, db_delete here and db_remove and db_update below, also have
    // nothing to do on a missing file. They report false or 0 and must not create it.
    EXPECT_TRUE(call("db_delete", {db, str("k")}).is_false());
    EXPECT_EQ(canon(call("db_keys", {db})), "[]");
    EXPECT_EQ(canon(call("db_all", {db})), "{}");
    EXPECT_EQ(call("db_count", {db}).as_num(), 0);
    EXPECT_EQ(call("db_count", {db, parse_json("{}")}).as_num(), 0);
    EXPECT_EQ(canon(call("db_find", {db, parse_json("{}")})), "[]");
    EXPECT_EQ(canon(call("db_query", {db})), "[]");
    EXPECT_EQ(call("db_remove", {db, parse_json("{}")}).as_num(), 0);
    EXPECT_EQ(call("db_update", {db, parse_json("{}"), parse_json("{\"a\":1}")}).as_num(), 0);
    EXPECT_TRUE(listing().empty());
}

// What each file content means to the key/value and row builtins.
TEST_F(Db, FileShapes) {
    // Holds the message without the builtin's name, because db_find, db_insert and db_query each
    // put their own name in front of it.
    const char* kRowsMessage = "(): database file must contain an array or {rows: [...]}";
    // One row per file content. A file of zero bytes counts as an empty database, but one of two
    // blanks is a JSON error at byte 2. A scalar such as 42 is readable by db_get, yet db_set
    // refuses it because there is no object to put the key in. Array elements that are not dicts,
    // like the 5, are skipped by db_find.
    struct Case {
        const char* bytes;
        const char* kv_error;    // db_get's error, "" when it reads
        const char* set_error;   // db_set's error, "" when it writes
        const char* rows_error;  // db_find's error (without the name), "" when it reads
        const char* rows;        // db_find with {} when it reads
    } cases[] = {
        {"", "", "", "", "[]"},
        {"42", "", "db_set(): database file must contain an object", kRowsMessage, ""},
        {"null", "", "db_set(): database file must contain an object", kRowsMessage, ""},
        {"\"s\"", "", "db_set(): database file must contain an object", kRowsMessage, ""},
        {"[{\"a\":1},5]", "", "db_set(): database file must contain an object", "", "[{\"a\":1}]"},
        {"{\"rows\":[{\"a\":1}],\"version\":2}", "", "", "", "[{\"a\":1}]"},
        {"{\"rows\":5}", "", "", kRowsMessage, ""},
        {"{\"a\":1}", "", "", kRowsMessage, ""},
        {"  ", "json_parse(): unexpected end at byte 2", "json_parse(): unexpected end at byte 2",
         "json_parse(): unexpected end at byte 2", ""},
        {"{\"a\":1} x", "json_parse(): trailing data at byte 8", "json_parse(): trailing data at byte 8",
         "json_parse(): trailing data at byte 8", ""},
    };
    for (const Case& c : cases) {
        put("f.json", c.bytes);
        // An empty expected error means the call must succeed. For 42, null, a string or an array,
        // db_get therefore finds no key and raises nothing.
        EXPECT_EQ(error_of("db_get", {p("f.json"), str("k")}), c.kv_error) << c.bytes;
        EXPECT_EQ(error_of("db_set", {p("f.json"), str("k"), num(1)}), c.set_error) << c.bytes;
        if (*c.set_error) {
            EXPECT_EQ(get("f.json"), c.bytes) << "a refused db_set must not touch the file";
        }
        // The db_set above may have rewritten the file, so the original bytes are put back before
        // the row builtins look at it.
        put("f.json", c.bytes);
        const std::string rows_error = error_of("db_find", {p("f.json"), parse_json("{}")});
        // This compares pointers, not text. It works because the table rows store kRowsMessage
        // itself; a row that spelled out the same words as its own literal could take the other
        // branch and fail.
        if (c.rows_error == kRowsMessage) {
            EXPECT_EQ(rows_error, std::string("db_find") + kRowsMessage) << c.bytes;
            EXPECT_EQ(error_of("db_insert", {p("f.json"), parse_json("{}")}), std::string("db_insert") + kRowsMessage);
            EXPECT_EQ(error_of("db_query", {p("f.json")}), std::string("db_query") + kRowsMessage);
            EXPECT_EQ(get("f.json"), c.bytes);
        } else {
            EXPECT_EQ(rows_error, c.rows_error) << c.bytes;
            if (!*c.rows_error) {
                EXPECT_EQ(canon(call("db_find", {p("f.json"), parse_json("{}")})), c.rows) << c.bytes;
            }
        }
    }
    // The object form is read, and every write turns it into the bare array.
    put("obj.json", "{\"rows\":[{\"a\":1}],\"version\":2}");
    // The count returned is the number of rows after the insert: one from the rows list plus the
    // new one. The version key is gone from the file afterwards.
    EXPECT_EQ(call("db_insert", {p("obj.json"), parse_json("{\"b\":2}")}).as_num(), 2);
    EXPECT_EQ(get("obj.json"), "[{\"a\":1},{\"b\":2}]");
    // A folder where the file should be cannot be read.
    fs::create_directories(path("folder.json"));
    // The error carries the name of the file reader, not of the database builtin that was called,
    // for both the key/value and the row side.
    EXPECT_EQ(error_of("db_get", {p("folder.json"), str("k")}), "file_read(): cannot open '" + path("folder.json") + "'");
    EXPECT_EQ(error_of("db_count", {p("folder.json")}), "file_read(): cannot open '" + path("folder.json") + "'");
}

TEST_F(Db, CriteriaMatching) {
    // Eleven elements, of which eight are dicts. The ids name the dict rows, and id 4 has no v at
    // all, so that a missing key can be told apart from a stored null.
    put("rows.json",
        "[{\"id\":0,\"v\":1},{\"id\":1,\"v\":0},{\"id\":2,\"v\":true},{\"id\":3,\"v\":null},{\"id\":4},"
        "{\"id\":5,\"v\":[1,{\"a\":\"x\"}]},{\"id\":6,\"v\":{\"a\":[1]}},7,\"str\",{\"id\":8,\"v\":\"1\"},[1]]");
    // The ids column lists the matching rows in file order. Values must agree in kind as well as
    // content: 1 matches 1.0 but neither true nor "1". Containers must be equal as a whole, so [1]
    // does not match the longer array in row 5. Each key has to match, so id 0 with v 2 finds
    // nothing, and null finds row 3 but not row 4.
    struct Case {
        Value criteria;
        const char* ids;
    } cases[] = {
        {parse_json("{\"v\":1}"), "[0]"},
        {parse_json("{\"v\":1.0}"), "[0]"},
        {parse_json("{\"v\":\"1\"}"), "[8]"},
        {parse_json("{\"v\":true}"), "[2]"},
        {parse_json("{\"v\":null}"), "[3]"},
        {parse_json("{\"v\":[1,{\"a\":\"x\"}]}"), "[5]"},
        {parse_json("{\"v\":[1]}"), "[]"},
        {parse_json("{\"v\":{\"a\":[1]}}"), "[6]"},
        {parse_json("{\"v\":{\"a\":[1],\"b\":2}}"), "[]"},
        {parse_json("{\"id\":0,\"v\":2}"), "[]"},
        {parse_json("{}"), "[0,1,2,3,4,5,6,8]"},
    };
    Value negative_zero = parse_json("{}");
    // Setting the number directly makes sure that a negative zero reaches the matcher. It is
    // expected to match the plain 0 in row 1.
    negative_zero.dict_set("v", num(-0.0));
    for (const Case& c : cases) {
        Value found = call("db_find", {p("rows.json"), c.criteria});
        std::string ids = "[";
        for (const Value& row : found.as_array()->elements) {
            // A length above 1 means an id already follows the opening bracket, so the comma goes
            // only between ids.
            if (ids.size() > 1) ids += ',';
            row.dict_get("id").append_to(ids);
        }
        ids += ']';
        EXPECT_EQ(ids, c.ids) << canon(c.criteria);
        // db_count and db_find are held to the same matching rule by checking each count against
        // the number of rows found.
        EXPECT_EQ(call("db_count", {p("rows.json"), c.criteria}).as_num(),
                  static_cast<double>(found.as_array()->elements.size()));
    }
    EXPECT_EQ(call("db_count", {p("rows.json"), negative_zero}).as_num(), 1);
    // Without criteria db_count counts each element of the array, dict or not, which gives 11.
    // With empty criteria it counts only the 8 dicts.
    EXPECT_EQ(call("db_count", {p("rows.json")}).as_num(), 11);
}

TEST_F(Db, ValueEquality) {
    Value arr = parse_json("[1,[2]]");
    Value self = parse_json("[]");
    // The value refers to the shared array, so pushing it into its own elements makes an array
    // that contains itself. A comparison without a depth bound would never finish on two such
    // arrays.
    self.as_array()->elements.push_back(self);
    Value other = parse_json("[]");
    other.as_array()->elements.push_back(other);
    // NaN equals NaN here, unlike with the C++ operator, and the two zeros are equal. A number
    // never equals a boolean or a string in these cases, and an empty dict differs from an empty
    // array.
    struct Case {
        Value a, b;
        bool equal;
    } cases[] = {
        {Value::nil(), Value::nil(), true},
        {num(0.0), num(-0.0), true},
        {num(1), Value::boolean(true), false},
        {num(1), str("1"), false},
        {num(std::nan("")), num(std::nan("")), true},
        {str("a"), str("a"), true},
        {arr, parse_json("[1.0,[2]]"), true},
        {arr, parse_json("[1,[2,3]]"), false},
        {parse_json("{\"a\":{\"b\":[1]}}"), parse_json("{\"a\":{\"b\":[1]}}"), true},
        {parse_json("{\"a\":1}"), parse_json("{\"b\":1}"), false},
        {parse_json("{}"), parse_json("[]"), false},
        {self, self, true},
        // Two distinct containers that hold themselves end at the depth bound.
        {self, other, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each pair is compared in both directions, because equality that depended on the order of
        // its operands would pass a one-way check.
        EXPECT_EQ(ZevoStd::db_value_equal(cases[i].a, cases[i].b), cases[i].equal) << "case " << i;
        EXPECT_EQ(ZevoStd::db_value_equal(cases[i].b, cases[i].a), cases[i].equal) << "case " << i;
    }
}

TEST_F(Db, RemoveAndUpdate) {
    put("rows.json", "[{\"k\":1,\"tags\":{\"y\":1}},7,{\"k\":2},{\"k\":1}]");
    // Two rows have k equal to 1, so the result is 2. The update replaces top-level keys and does
    // not merge below them: tags goes from {"y":1} to {"x":1}, losing y, while n is added.
    EXPECT_EQ(call("db_update", {p("rows.json"), parse_json("{\"k\":1}"), parse_json("{\"tags\":{\"x\":1},\"n\":2}")})
                  .as_num(),
              2);
    // The file is parsed and printed again, so the check does not depend on the order in which the
    // keys were written.
    EXPECT_EQ(canon(parse_json(get("rows.json"))),
              "[{\"k\":1,\"n\":2,\"tags\":{\"x\":1}},7,{\"k\":2},{\"k\":1,\"n\":2,\"tags\":{\"x\":1}}]");

    put("spaced.json", "[ {\"k\":1}, 7 ]");
    // With no matching row both builtins return 0 and leave the file alone, which the preserved
    // spacing confirms.
    EXPECT_EQ(call("db_update", {p("spaced.json"), parse_json("{\"k\":9}"), parse_json("{\"a\":1}")}).as_num(), 0);
    EXPECT_EQ(call("db_remove", {p("spaced.json"), parse_json("{\"k\":9}")}).as_num(), 0);
    EXPECT_EQ(get("spaced.json"), "[ {\"k\":1}, 7 ]");

    // One of the four elements goes. The bare 7 stays, and db_count without criteria includes it
    // in the 3.
    EXPECT_EQ(call("db_remove", {p("rows.json"), parse_json("{\"k\":2}")}).as_num(), 1);
    EXPECT_EQ(call("db_count", {p("rows.json")}).as_num(), 3);
    // Empty criteria remove every dict row and keep the rest in order.
    put("mixed.json", "[{\"a\":1},7,{},\"s\",[1]]");
    // Both {"a":1} and the empty dict match, so 2 rows go. The number, the string and the array
    // are not dicts and can never match.
    EXPECT_EQ(call("db_remove", {p("mixed.json"), parse_json("{}")}).as_num(), 2);
    EXPECT_EQ(get("mixed.json"), "[7,\"s\",[1]]");
}

TEST_F(Db, InsertWritesCompactRows) {
    EXPECT_EQ(call("db_insert", {p("a/b/rows.json"), parse_json("{\"n\":\"x\",\"v\":[1,2.5]}")}).as_num(), 1);
    EXPECT_EQ(call("db_insert", {p("a/b/rows.json"), parse_json("{}")}).as_num(), 2);
    const std::string bytes = get("a/b/rows.json");
    // The order of keys within a row is not promised, so both orders pass. What is fixed is the
    // compact form without spaces and the order of the rows.
    EXPECT_TRUE(bytes == "[{\"n\":\"x\",\"v\":[1,2.5]},{}]" || bytes == "[{\"v\":[1,2.5],\"n\":\"x\"},{}]") << bytes;
}

// Joins the n values in row order, so one short string checks both which rows came back and their
// order. A row without a string n shows up as a question mark instead of vanishing.
std::string names_of(Value rows) {
    std::string out;
    for (const Value& row : rows.as_array()->elements) {
        Value n = row.dict_get("n");
        out += n.is_str() ? n.as_str() : "?";
    }
    return out;
}

TEST_F(Db, Query) {
    put("people.json",
        "[{\"n\":\"a\",\"age\":30,\"m\":{\"r\":2}},{\"n\":\"b\",\"m\":{\"r\":1}},{\"n\":\"c\",\"age\":20},"
        "{\"n\":\"d\",\"age\":30},{\"n\":\"e\",\"age\":20}]");
    // Rows are filtered, then sorted, then cut by offset and limit: sorting by age gives bcead,
    // and offset 3 leaves ad. Row b has no age and sorts lowest. Equal ages keep file order in
    // both directions, so descending gives adceb, not the exact reverse. A null desc falls through
    // to descending, but false settles it; sort_by goes before sort in the same way. The huge
    // limit is the largest double below 2 to the power 64 and must simply mean no cut.
    struct Case {
        const char* criteria;  // JSON, or null for nil
        const char* options;   // JSON, or null for nil
        const char* names;
    } cases[] = {
        {nullptr, nullptr, "abcde"},
        {"{}", "{}", "abcde"},
        {nullptr, "{\"sort\":\"age\"}", "bcead"},
        {nullptr, "{\"sort\":\"age\",\"desc\":true}", "adceb"},
        {nullptr, "{\"sort\":\"age\",\"desc\":null,\"descending\":1}", "adceb"},
        {nullptr, "{\"sort\":\"age\",\"desc\":false,\"descending\":true}", "bcead"},
        {nullptr, "{\"sort_by\":\"age\",\"sort\":5}", "bcead"},
        {nullptr, "{\"sort_by\":null,\"sort\":\"age\"}", "bcead"},
        {nullptr, "{\"sort\":\"\"}", "abcde"},
        {nullptr, "{\"sort\":\"$.m.r\"}", "cdeba"},
        {"{\"age\":20}", "{\"sort\":\"n\",\"desc\":true}", "ec"},
        {nullptr, "{\"offset\":1,\"limit\":2}", "bc"},
        {nullptr, "{\"sort\":\"age\",\"offset\":3}", "ad"},
        {nullptr, "{\"offset\":10}", ""},
        {nullptr, "{\"limit\":0}", ""},
        {nullptr, "{\"limit\":99,\"offset\":null}", "abcde"},
        {nullptr, "{\"limit\":18446744073709549568}", "abcde"},
        {"{\"age\":30}", "{\"offset\":1}", "d"},
        // One selected row is never compared, so its sort path is not read.
        {"{\"n\":\"a\"}", "{\"sort\":\"$x\"}", "a"},
    };
    for (const Case& c : cases) {
        // A null pointer in the table becomes a nil argument, which is a different case from an
        // empty dict and must behave like an omitted argument.
        Value criteria = c.criteria ? parse_json(c.criteria) : Value::nil();
        Value options = c.options ? parse_json(c.options) : Value::nil();
        EXPECT_EQ(names_of(call("db_query", {p("people.json"), criteria, options})), c.names)
            << (c.criteria ? c.criteria : "nil") << " " << (c.options ? c.options : "nil");
    }
    // The options argument may be left out altogether; the rows then come back in file order.
    EXPECT_EQ(names_of(call("db_query", {p("people.json"), parse_json("{\"age\":20}")})), "ce");

    // Keys of mixed kinds follow the one value order; elements that are not
    // dicts have no key and sort like nil.
    put("mixed.json", "[{\"k\":\"x\",\"n\":\"1\"},{\"k\":5,\"n\":\"2\"},{\"n\":\"3\"},{\"k\":-1,\"n\":\"4\"}]");
    // Row 3 has no k and comes first as nil, then the numbers -1 and 5, then the string, which
    // gives 3421.
    EXPECT_EQ(names_of(call("db_query", {p("mixed.json"), Value::nil(), parse_json("{\"sort\":\"k\"}")})), "3421");
    put("loose.json", "[3,{\"k\":1},1]");
    // The bare 3 and 1 tie as nil, so they keep their file order and come before the dict. Nil
    // criteria also let elements through that are not dicts.
    EXPECT_EQ(canon(call("db_query", {p("loose.json"), Value::nil(), parse_json("{\"sort\":\"k\"}")})), "[3,1,{\"k\":1}]");
}

TEST_F(Db, QueryOptionErrors) {
    // Two rows are needed: a sort path is read only when rows are compared, so with a single row
    // the bad path $x would raise no error.
    put("people.json", "[{\"n\":\"a\"},{\"n\":\"b\"}]");
    // The checks have two stages. A value that is not a number, such as "1" or true, gets the
    // first message; a number that is negative, fractional or too large gets the second. The last
    // limit is 2 to the power 64, just past the largest one accepted in the Query test.
    struct Case {
        const char* options;
        const char* message;
    } cases[] = {
        {"{\"sort\":5}", "db_query(): sort option must be a string"},
        {"{\"sort_by\":[\"n\"]}", "db_query(): sort option must be a string"},
        {"{\"sort\":\"$x\"}", "db_query(): expected . or [ after $"},
        {"{\"offset\":-1}", "db_query(): option offset must be a non-negative integer"},
        {"{\"offset\":1.5}", "db_query(): option offset must be a non-negative integer"},
        {"{\"offset\":\"1\"}", "db_query(): option offset must be a number"},
        {"{\"limit\":true}", "db_query(): option limit must be a number"},
        {"{\"limit\":18446744073709551616}", "db_query(): option limit must be a non-negative integer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of("db_query", {p("people.json"), Value::nil(), parse_json(c.options)}), c.message)
            << c.options;
    }
    // JSON has no literal for NaN or infinity, so these values are put into the options directly.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        Value options = parse_json("{}");
        options.dict_set("limit", num(bad));
        EXPECT_EQ(error_of("db_query", {p("people.json"), Value::nil(), options}),
                  "db_query(): option limit must be a non-negative integer")
            << bad;
    }
    Value zero = parse_json("{}");
    // Negative zero counts as zero, not as a negative number, so both rows come back.
    zero.dict_set("offset", num(-0.0));
    EXPECT_EQ(names_of(call("db_query", {p("people.json"), Value::nil(), zero})), "ab");
}

TEST_F(Db, ArgumentErrors) {
    // The content 5 is no valid row database. An argument error on this file therefore shows that
    // the arguments were checked before the file was read.
    put("bad.json", "5");
    const Value bad = p("bad.json");
    struct Case {
        const char* name;
        std::vector<Value> args;
        std::string message;
    } cases[] = {
        {"db_set", {num(1), str("k"), num(1)}, "db_set(): arg 1 must be a string, got 1"},
        {"db_set", {p("x.json"), num(2), num(1)}, "db_set(): arg 2 must be a string, got 2"},
        {"db_set", {p("x.json"), str("k")}, "db_set(): expected 3 arg(s), got 2"},
        {"db_get", {p("x.json")}, "db_get(): expected 2..3 arg(s), got 1"},
        {"db_keys", {}, "db_keys(): expected 1 arg(s), got 0"},
        {"db_insert", {bad, num(5)}, "db_insert(): arg 2 must be a dict, got 5"},
        {"db_insert", {bad, parse_json("[1]")}, "db_insert(): arg 2 must be a dict, got [1]"},
        {"db_find", {bad, Value::nil()}, "db_find(): arg 2 must be a dict, got nil"},
        {"db_remove", {bad, str("x")}, "db_remove(): arg 2 must be a dict, got x"},
        {"db_update", {bad, parse_json("{}"), num(1)}, "db_update(): arg 3 must be a dict, got 1"},
        {"db_update", {bad, num(1), parse_json("{}")}, "db_update(): arg 2 must be a dict, got 1"},
        {"db_query", {bad, num(1)}, "db_query(): arg 2 must be a dict, got 1"},
        {"db_query", {bad, Value::nil(), str("o")}, "db_query(): arg 3 must be a dict, got o"},
        {"db_query", {bad, Value::nil(), Value::nil(), Value::nil()}, "db_query(): expected 1..3 arg(s), got 4"},
        // db_count reads the file before it checks the criteria.
        {"db_count", {bad, num(7)}, "db_count(): database file must contain an array or {rows: [...]}"},
        {"db_count", {p("none.json"), Value::nil()}, "db_count(): arg 2 must be a dict, got nil"},
    };
    // Calls the builtin directly instead of through error_of, so that the line number 3 passed in
    // can be checked on the exception. If nothing is thrown, msg stays empty and the comparison
    // below fails.
    for (const Case& c : cases) {
        std::string msg;
        try {
            ZevoStd::find_builtin(c.name)(c.args.data(), static_cast<int>(c.args.size()), 3);
        } catch (const JitThrow& e) {
            msg = e.message;
            EXPECT_EQ(e.line, 3);
        }
        EXPECT_EQ(msg, c.message) << c.name;
    }
    // None of the refused calls may have written to the file.
    EXPECT_EQ(get("bad.json"), "5");
}

TEST_F(Db, FailedWritesKeepTheOldFile) {
    // The target is a folder: nothing is written, the folder stays whole.
    fs::create_directories(path("taken.json"));
    put("taken.json/inner", "keep");
    // db_insert already fails while reading the folder. To reach the write step, db_write_file is
    // called directly below.
    EXPECT_EQ(error_of("db_insert", {p("taken.json"), parse_json("{}")}),
              "file_read(): cannot open '" + path("taken.json") + "'");
    try {
        ZevoStd::db_write_file(path("taken.json"), parse_json("[1]"), 4);
        ADD_FAILURE() << "writing over a folder must fail";
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "file_write(): cannot open '" + path("taken.json") + "'");
        EXPECT_EQ(e.line, 4);
    }
    EXPECT_EQ(get("taken.json/inner"), "keep");

    // A parent that is a file cannot become a folder.
    put("plain", "file");
    // The parent plain is a regular file, so the folder for db.json cannot be made. The error
    // names the full database path, and plain keeps its content.
    EXPECT_EQ(error_of("db_set", {p("plain/db.json"), str("k"), num(1)}),
              "file_write(): cannot open '" + path("plain/db.json") + "'");
    EXPECT_EQ(get("plain"), "file");

    // A write that fails halfway (the file-size limit is hit) leaves the old
    // database byte for byte and no temporary beside it.
    put("db.json", "{\"old\":true}");
    // 200000 characters are far beyond the 4096-byte limit set below, so the write is certain to
    // run into it partway.
    const Value big = Value::string(std::string(200000, 'x'));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error instead, and that is the path under test.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The message is kept and checked only after the limit and the handler are restored, so the
    // test's own output is not written under the small limit.
    const std::string msg = error_of("db_set", {p("db.json"), str("big"), big});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(msg, "file_write(): failed writing '" + path("db.json") + "'");
    EXPECT_EQ(get("db.json"), "{\"old\":true}");
    // The lock files writers take turns on stay beside their databases.
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"db.json", "db.json.lock", "plain", "taken.json"}));
    // A value that cannot be written as JSON fails before the file is touched.
    Value self = parse_json("[]");
    // An array that contains itself has no finite JSON form. The exact message is left open; what
    // matters is that there is an error and that db.json is unchanged.
    self.as_array()->elements.push_back(self);
    EXPECT_NE(error_of("db_set", {p("db.json"), str("loop"), self}), "");
    EXPECT_EQ(call("db_insert", {p("rows.json"), parse_json("{}")}).as_num(), 1);
    Value row = parse_json("{}");
    row.dict_set("me", row);
    // The same for rows, with a dict that holds itself. The row inserted just before has to
    // survive as the only content.
    EXPECT_NE(error_of("db_insert", {p("rows.json"), row}), "");
    EXPECT_EQ(get("rows.json"), "[{}]");
    EXPECT_EQ(get("db.json"), "{\"old\":true}");
    fs::remove(path("rows.json"));
    // The same write succeeds once the limit is gone.
    EXPECT_EQ(call("db_set", {p("db.json"), str("big"), big}).as_num(), 200000 + 21);
}

TEST_F(Db, WritesThroughSymbolicLinks) {
    put("real.json", "{}");
    fs::create_symlink(path("real.json"), path("link.json"));
    call("db_set", {p("link.json"), str("k"), num(1)});
    // If the new file were moved onto the link's own path, the link would become a regular file
    // and real.json would keep its old content. Both checks together rule that out.
    EXPECT_TRUE(fs::is_symlink(path("link.json")));
    EXPECT_EQ(get("real.json"), "{\"k\":1}");
}

}  // namespace

namespace {

// Runs `body` in `count` child processes at once; true when every child
// exited with 0 within 60 s (a child still running then is killed).
template <class Body>
bool in_parallel_children(int count, Body body) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        // The child leaves through _exit, so it never returns into the test. Otherwise it would
        // run the fixture's TearDown too and delete the folder its siblings and the parent are
        // still using.
        if (pid == 0) ::_exit(body(i) ? 0 : 1);
        if (pid < 0) return false;
        children.push_back(pid);
    }
    bool all = true;
    // One deadline covers the whole group, so waiting for several stuck children does not add up
    // to several minutes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const pid_t pid : children) {
        int status = 0;
        pid_t done = 0;
        // With WNOHANG, waitpid returns 0 while the child is still running, so this polls every 10
        // ms until the child ends or the deadline passes.
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            ::usleep(10000);
        // Either the deadline passed or waitpid failed. The child is killed and then waited for
        // again, so that it does not linger as a zombie.
        if (done != pid) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            all = false;
        } else {
            // The exit code means something only after a normal exit, so WIFEXITED comes first. A
            // child ended by a signal counts as a failure.
            all = all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    return all;
}

TEST_F(Db, ParallelWritersLoseNoAcknowledgedChange) {
    // Four processes insert distinct ids and set distinct keys at once:
    // every change a builtin reported is in the file afterwards.
    constexpr int kWriters = 4, kEach = 25;
    // The folder shared does not exist yet, so the first writers also compete to create it.
    const std::string rows = path("shared/rows.json"), keys = path("shared/keys.json");
    ASSERT_TRUE(in_parallel_children(kWriters, [&](int writer) {
        for (int i = 0; i < kEach; ++i) {
            Value row = parse_json("{}");
            // Each writer has its own block of 25 ids: writer 2 at step 3 uses 53. Together they
            // cover 0 to 99 without overlap.
            row.dict_set("id", num(writer * kEach + i));
            // A test failure recorded in a child stays in that child's memory. Errors are
            // therefore returned as false, which reaches the parent through the exit code.
            if (error_of("db_insert", {Value::string(rows), row}) != "") return false;
            const Value key = Value::string("k" + std::to_string(writer * kEach + i));
            if (error_of("db_set", {Value::string(keys), key, num(i)}) != "") return false;
        }
        return true;
    }));
    EXPECT_EQ(call("db_count", {Value::string(rows)}).as_num(), kWriters * kEach);
    EXPECT_EQ(call("db_keys", {Value::string(keys)}).as_array()->elements.size(), std::size_t{kWriters * kEach});
    // The total alone would also be right if one row were lost and another stored twice, so each
    // id must be found exactly once.
    for (int id = 0; id < kWriters * kEach; ++id) {
        Value criteria = parse_json("{}");
        criteria.dict_set("id", num(id));
        EXPECT_EQ(call("db_count", {Value::string(rows), criteria}).as_num(), 1) << id;
    }
}

TEST_F(Db, AWriterThatCannotGetTheLockFailsAndReadersDoNotWait) {
    put("db.json", "[{\"id\":1}]");
    ZevoFileLock other;  // another writer, mid-change
    // Takes the lock file that the builtins use, which is the database path plus .lock. A result
    // of 0 means the lock is held.
    ASSERT_EQ(other.lock_file(path("db.json") + ".lock", 0), 0);
    // Shortens the wait so that the three refused calls below give up quickly.
    ZevoStd::db_set_lock_wait_for_testing(50);
    const std::string busy = "db_insert(): database '" + path("db.json") + "' is locked by another writer";
    EXPECT_EQ(error_of("db_insert", {p("db.json"), parse_json("{\"id\":2}")}), busy);
    EXPECT_EQ(error_of("db_remove", {p("db.json"), parse_json("{}")}),
              "db_remove(): database '" + path("db.json") + "' is locked by another writer");
    // A link to the database shares its lock.
    fs::create_symlink(path("db.json"), path("link.json"));
    // The lock belongs to the file behind the link, but the message names the path the caller
    // passed.
    EXPECT_EQ(error_of("db_update", {p("link.json"), parse_json("{}"), parse_json("{\"a\":1}")}),
              "db_update(): database '" + path("link.json") + "' is locked by another writer");
    // Counting works while the lock is still held, so readers need no lock. The single row also
    // shows that the refused writers changed nothing.
    EXPECT_EQ(call("db_count", {p("db.json")}).as_num(), 1);
    EXPECT_EQ(get("db.json"), "[{\"id\":1}]");
    other.release();
    EXPECT_EQ(call("db_insert", {p("db.json"), parse_json("{\"id\":2}")}).as_num(), 2);
    // The wait is set through a free function and not kept in the fixture, so a long one is set
    // again for tests that run later in this process.
    ZevoStd::db_set_lock_wait_for_testing(30000);
}

}  // namespace
