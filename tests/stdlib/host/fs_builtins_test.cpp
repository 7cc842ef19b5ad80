// Queries on single paths and the changes: copy, move, delete, tree removal
// and folder creation, each in a fresh scratch folder.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/host/host_test_util.h"
#include "vm/objects.h"

namespace {

namespace fs = std::filesystem;
using builtin_test::call;
using builtin_test::error_of;
using host_test::ScratchDir;
using host_test::slurp;

// Calls the file builtins by name on real files and checks the value, the error text and what is
// left on disk. The fixture lays out a file, a folder and three symbolic links before each test,
// so plain entries, followed links and a dangling link are all at hand. Results arrive as a Value
// from call, failures as a message from error_of, where an empty message stands for success. After
// a change the disk is read back with std::filesystem or slurp, not with another builtin, so no
// builtin vouches for its own work.
Value text(const std::string& s) { return Value::string(s); }
Value flag(bool b) { return Value::boolean(b); }

class FsBuiltins : public builtin_test::HeapTest {
protected:
    void SetUp() override {
        dir.put("f.txt", "abc");
        fs::create_directory(dir.path("d"));
        fs::create_symlink(dir.path("f.txt"), dir.path("to_file"));
        fs::create_symlink(dir.path("d"), dir.path("to_dir"));
        // "gone" is not created here, so this link exists as an entry while following it fails.
        fs::create_symlink(dir.path("gone"), dir.path("dangling"));
    }
    // GoogleTest builds a new fixture object for each test, so this folder is new each time and
    // one test's deletions cannot reach the next.
    ScratchDir dir;
};

// A link answers for its target: "to_file" gives the same row as "f.txt" and "to_dir" the same as
// "d". A dangling link therefore looks exactly like a missing path.
TEST_F(FsBuiltins, QueriesFollowLinks) {
    struct Case {
        const char* name;
        bool exists;
        // Kept as text because these builtins have three outcomes: true, false, or an error when
        // the path cannot be reached at all.
        const char* is_dir;   // "true", "false" or the message
        const char* is_file;
        const char* size;     // the size or the message
    };
    const Case cases[] = {
        {"f.txt", true, "false", "true", "3"},
        {"d", true, "true", "false", "file_size(): Is a directory"},
        {"to_file", true, "false", "true", "3"},
        {"to_dir", true, "true", "false", "file_size(): Is a directory"},
        {"dangling", false, "file_is_dir(): No such file or directory", "file_is_file(): No such file or directory",
         "file_size(): No such file or directory"},
        {"missing", false, "file_is_dir(): No such file or directory", "file_is_file(): No such file or directory",
         "file_size(): No such file or directory"},
        {"f.txt/x", false, "file_is_dir(): Not a directory", "file_is_file(): Not a directory",
         "file_size(): Not a directory"},
    };
    // Runs the builtin once for its error and, if there was none, again for its value. Calling
    // twice is fine only because these queries change nothing.
    auto outcome = [](const char* builtin, const std::string& path) {
        const std::string err = error_of(builtin, {text(path)});
        return err.empty() ? call(builtin, {text(path)}).to_str() : err;
    };
    for (const Case& c : cases) {
        const std::string p = dir.path(c.name);
        // The existence check never raises for these rows: a missing path, a dangling link and a
        // path below a plain file all give false.
        for (const char* alias : {"file_exists", "exists"}) EXPECT_EQ(call(alias, {text(p)}).is_true(), c.exists) << c.name;
        // The expected messages start with "file_is_dir()" for both spellings, so an error raised
        // through the short alias must still carry the long name.
        for (const char* alias : {"file_is_dir", "is_dir"}) EXPECT_EQ(outcome(alias, p), c.is_dir) << c.name;
        for (const char* alias : {"file_is_file", "is_file"}) EXPECT_EQ(outcome(alias, p), c.is_file) << c.name;
        EXPECT_EQ(outcome("file_size", p), c.size) << c.name;
    }
}

// file_info describes any path without raising, even an empty or missing one; facts that do not
// apply come back as nil.
TEST_F(FsBuiltins, InfoDictionary) {
    struct Case {
        std::string path;
        // A null absolute or dir means the expected text is worked out in the loop from path_abs
        // or path_dirname, which ties file_info to those builtins.
        const char *absolute, *name, *dir, *ext, *stem, *exists, *is_file, *is_dir, *size;
        bool has_modified;
    };
    const std::string root = dir.root();
    // "d/" has an empty name because nothing follows the last slash, yet it is still found as a
    // folder. "missing.tar.gz" splits at its last dot only, into "missing.tar" and ".gz". Size is
    // nil for folders as well as for missing paths.
    const Case cases[] = {
        {dir.path("f.txt"), nullptr, "f.txt", nullptr, ".txt", "f", "true", "true", "false", "3", true},
        {dir.path("d/"), nullptr, "", nullptr, "", "", "true", "false", "true", "nil", true},
        {dir.path("sub/../missing.tar.gz"), nullptr, "missing.tar.gz", nullptr, ".gz", "missing.tar", "false",
         "false", "false", "nil", false},
        {"", "nil", "", "", "", "", "false", "false", "false", "nil", false},
    };
    for (const Case& c : cases) {
        const Value v = call("file_info", {text(c.path)});
        ASSERT_TRUE(v.is_dict());
        const auto& e = v.as_dict()->entries;
        // Ten fields are compared as text below and "modified" is the eleventh, so an added or
        // dropped key fails here.
        EXPECT_EQ(e.size(), 11u);
        // Looks the key up before at(), which would throw on an absent one; "<absent>" then shows
        // up as an ordinary mismatch.
        auto field = [&](const char* key) { return e.count(key) ? e.at(key).to_str() : "<absent>"; };
        EXPECT_EQ(field("path"), c.path);
        // The empty path has to spell out "nil" in its row, because path_abs raises an error for
        // empty text and could not supply the expected value.
        const std::string abs =
            c.absolute ? c.absolute : builtin_test::call("path_abs", {text(c.path)}).as_str();
        EXPECT_EQ(field("absolute"), abs);
        EXPECT_EQ(field("name"), c.name);
        EXPECT_EQ(field("dir"), c.dir ? c.dir : call("path_dirname", {text(c.path)}).as_str());
        EXPECT_EQ(field("ext"), c.ext);
        EXPECT_EQ(field("stem"), c.stem);
        EXPECT_EQ(field("exists"), c.exists) << c.path;
        EXPECT_EQ(field("is_file"), c.is_file);
        EXPECT_EQ(field("is_dir"), c.is_dir);
        EXPECT_EQ(field("size"), c.size);
        // The time differs from run to run, so only its type is checked here: a number when the
        // path exists, otherwise not. The exact value is compared once below.
        EXPECT_EQ(e.at("modified").is_num(), c.has_modified) << c.path;
    }
    // The expected time comes straight from stat() in whole seconds, so a result with a fractional
    // part would not match.
    struct stat st {};
    ASSERT_EQ(::stat(dir.path("f.txt").c_str(), &st), 0);
    EXPECT_EQ(call("file_info", {text(dir.path("f.txt"))}).as_dict()->entries.at("modified").as_num(),
              static_cast<double>(st.st_mtime));
}

// The third argument says whether an existing destination may be replaced. Leaving it out means
// yes; false turns an existing file into an error.
TEST_F(FsBuiltins, CopyKeepsOrReplacesAndMakesParents) {
    const std::string src = dir.path("f.txt");
    const std::string dst = dir.put("g.txt", "old");
    EXPECT_EQ(error_of("file_copy", {text(src), text(dst), flag(false)}), "file_copy(): File exists");
    // The old bytes must survive a refusal, so the destination may not be opened for writing
    // before the check.
    EXPECT_EQ(slurp(dst), "old");
    EXPECT_TRUE(call("file_copy", {text(src), text(dst)}).is_true());
    EXPECT_EQ(slurp(dst), "abc");
    // Puts the old text back; the destination already holds "abc", so without this the next check
    // would pass even if nothing were copied.
    dir.put("g.txt", "old");
    // The flag need not be a boolean: the number 1 counts as true.
    EXPECT_TRUE(call("copy_file", {text(src), text(dst), Value::number(1)}).is_true());
    EXPECT_EQ(slurp(dst), "abc");
    // Neither "new" nor "new/deeper" exists yet, so the copy has to create both levels. Refusing
    // to overwrite does not stop that.
    EXPECT_TRUE(call("file_copy", {text(src), text(dir.path("new/deeper/h.txt")), flag(false)}).is_true());
    EXPECT_EQ(slurp(dir.path("new/deeper/h.txt")), "abc");
    EXPECT_EQ(error_of("file_copy", {text(dir.path("missing")), text(dir.path("x"))}),
              "file_copy(): No such file or directory");
    EXPECT_EQ(error_of("file_copy", {text(src)}), "file_copy(): expected 2..3 arg(s), got 1");
    EXPECT_EQ(error_of("file_copy", {text(src), Value::nil()}), "file_copy(): arg 2 must be a string, got nil");
}

// A refused or failed move must leave both sides as they were; a successful one must leave the
// bytes only at the destination.
TEST_F(FsBuiltins, MoveNeverLosesTheDestinationUnasked) {
    struct Case {
        const char* what;
        std::string to;      // inside the scratch folder
        Value overwrite;     // nil: argument left out
        const char* error;   // "" when the move succeeds
    };
    const Case cases[] = {
        {"file over file, default", "g.txt", Value::nil(), ""},
        {"file over file, asked", "g.txt", flag(true), ""},
        {"file over file, refused", "g.txt", flag(false), "file_move(): File exists"},
        {"file over link, refused", "to_file", flag(false), "file_move(): File exists"},
        {"file over dangling link, refused", "dangling", flag(false), "file_move(): File exists"},
        {"file over folder, refused", "d", flag(false), "file_move(): Is a directory"},
        {"file over empty folder, asked", "d", flag(true), ""},
        {"file over full folder, asked", "full", flag(true), "file_move(): Directory not empty"},
        {"file into new folders", "new/sub/m.txt", flag(false), ""},
    };
    // Each row builds its own folder instead of using the fixture's, since a successful move uses
    // up the source and may replace the target.
    for (const Case& c : cases) {
        ScratchDir scratch;
        const std::string src = scratch.put("m.txt", "moving");
        // Serves as a destination and also as the target of "to_file", so the "kept" check below
        // also catches a write that went through the link.
        scratch.put("g.txt", "kept");
        fs::create_directory(scratch.path("d"));
        fs::create_directory(scratch.path("full"));
        scratch.put("full/x", "x");
        fs::create_symlink(scratch.path("g.txt"), scratch.path("to_file"));
        fs::create_symlink(scratch.path("gone"), scratch.path("dangling"));
        const std::string to = scratch.path(c.to);
        // symlink_status looks at the entry itself, so a dangling link is reported as a link and
        // not as missing. It has to be read before the move, which may replace the entry.
        const auto before = fs::symlink_status(to).type();
        // Rows with a flag go through the alias move_file, yet their errors are still expected to
        // begin with "file_move()".
        std::string err = c.overwrite.is_nil() ? error_of("file_move", {text(src), text(to)})
                                               : error_of("move_file", {text(src), text(to), c.overwrite});
        EXPECT_EQ(err, c.error) << c.what;
        // Branches on what really happened, not on what the row expected, so the disk checks fit
        // the outcome even when the message was wrong.
        if (err.empty()) {
            EXPECT_EQ(slurp(to), "moving") << c.what;
            EXPECT_FALSE(fs::exists(src)) << c.what;
        } else {
            EXPECT_EQ(slurp(src), "moving") << c.what;
            // Compares the kind of entry, so a refused move that turned the link into a plain file
            // would be noticed.
            EXPECT_EQ(fs::symlink_status(to).type(), before) << c.what;
            EXPECT_EQ(slurp(scratch.path("g.txt")), "kept") << c.what;
        }
    }
}

TEST_F(FsBuiltins, MoveOfAMissingOrTheSameFileKeepsTheData) {
    const std::string f = dir.path("f.txt");
    // Replacing is allowed by default here, so a missing source must be noticed before the
    // destination is touched.
    EXPECT_EQ(error_of("file_move", {text(dir.path("missing")), text(f)}), "file_move(): No such file or directory");
    EXPECT_EQ(slurp(f), "abc");
    // The same file under another name: replacing the destination would
    // remove the source.
    EXPECT_TRUE(call("file_move", {text(f), text(dir.root() + "/./f.txt")}).is_true());
    EXPECT_EQ(slurp(f), "abc");
    // Two hard links are two names for one file. POSIX rename() succeeds without doing anything in
    // that case, so the test does not say whether "f.txt" remains, only that the data is still
    // reachable through "hard".
    fs::create_hard_link(f, dir.path("hard"));
    EXPECT_TRUE(call("file_move", {text(f), text(dir.path("hard"))}).is_true());
    EXPECT_EQ(slurp(dir.path("hard")), "abc");
}

// rename() cannot cross file systems, so the move has to copy and then remove the source. /dev/shm
// stands in as the second file system.
TEST_F(FsBuiltins, MoveAcrossFileSystemsCopiesThenRemoves) {
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    struct stat a {}, b {};
    // Equal device numbers mean both folders lie on one file system, where a plain rename would
    // succeed and the copying path would not be reached.
    if (::stat(shm.c_str(), &a) != 0 || ::stat(dir.root().c_str(), &b) != 0 || a.st_dev == b.st_dev ||
        ::access(shm.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    char templ[] = "/dev/shm/zevo_move_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string other = templ;
    dir.put("d/inner.txt", "in");
    // The link text is relative, so it can still find its neighbour after the whole folder has
    // moved.
    fs::create_symlink("inner.txt", dir.path("d/rel_link"));
    std::ofstream(other + "/taken") << "theirs";

    // Refusal must also hold on the copying path, where opening the destination for writing would
    // otherwise empty it.
    EXPECT_EQ(error_of("file_move", {text(dir.path("f.txt")), text(other + "/taken"), flag(false)}),
              "file_move(): File exists");
    EXPECT_EQ(slurp(other + "/taken"), "theirs");
    EXPECT_EQ(slurp(dir.path("f.txt")), "abc");

    EXPECT_TRUE(call("file_move", {text(dir.path("f.txt")), text(other + "/f.txt"), flag(false)}).is_true());
    EXPECT_EQ(slurp(other + "/f.txt"), "abc");
    EXPECT_FALSE(fs::exists(dir.path("f.txt")));

    EXPECT_TRUE(call("file_move", {text(dir.path("d")), text(other + "/tree")}).is_true());
    EXPECT_EQ(slurp(other + "/tree/inner.txt"), "in");
    // read_symlink gives the stored text, which shows the link was recreated as a link and not
    // followed into a second copy of the file.
    EXPECT_EQ(fs::read_symlink(other + "/tree/rel_link"), "inner.txt");
    EXPECT_FALSE(fs::exists(dir.path("d")));
    // No ScratchDir owns this folder, so it is removed by hand; passing ec keeps a failed clean-up
    // from throwing.
    fs::remove_all(other, ec);
}

TEST_F(FsBuiltins, DeleteAndMkdir) {
    // Deleting something that is not there gives false, not an error.
    EXPECT_FALSE(call("file_delete", {text(dir.path("missing"))}).is_true());
    // Removes the link and not the folder it points to, which the next line confirms.
    EXPECT_TRUE(call("delete_file", {text(dir.path("to_dir"))}).is_true());
    EXPECT_TRUE(fs::is_directory(dir.path("d")));
    dir.put("d/x", "x");
    EXPECT_EQ(error_of("file_delete", {text(dir.path("d"))}), "file_delete(): Directory not empty");
    EXPECT_TRUE(call("file_delete", {text(dir.path("f.txt"))}).is_true());
    EXPECT_FALSE(fs::exists(dir.path("f.txt")));

    EXPECT_TRUE(call("mkdir", {text(dir.path("n/e/w"))}).is_true());
    EXPECT_TRUE(fs::is_directory(dir.path("n/e/w")));
    // The result tells whether a folder was created, so repeating the call gives false. A plain
    // file in the way is an error instead, as the "plain" case below shows.
    EXPECT_FALSE(call("mkdir", {text(dir.path("n/e/w"))}).is_true());
    dir.put("plain", "p");
    EXPECT_EQ(error_of("mkdir", {text(dir.path("plain/sub"))}), "mkdir(): Not a directory");
    EXPECT_EQ(error_of("mkdir", {text(dir.path("plain"))}), "mkdir(): Not a directory");
    EXPECT_EQ(error_of("mkdir", {text("")}), "mkdir(): Invalid argument");
}

TEST_F(FsBuiltins, RemoveTreeCountsWhatItRemoved) {
    dir.put("d/one", "1");
    dir.put("d/two", "2");
    // Two files plus the folder itself make 3.
    EXPECT_EQ(call("file_remove_tree", {text(dir.path("d"))}).as_num(), 3);
    EXPECT_FALSE(fs::exists(dir.path("d")));
    // The folder is already gone, so the count is 0 and no error is raised.
    EXPECT_EQ(call("remove_tree", {text(dir.path("d"))}).as_num(), 0);
    EXPECT_EQ(call("file_remove_tree", {text(dir.path("f.txt"))}).as_num(), 1);
    // A link goes, not what it names, even written with a trailing slash.
    fs::create_directory(dir.path("kept"));
    dir.put("kept/x", "x");
    fs::create_symlink(dir.path("kept"), dir.path("link"));
    EXPECT_EQ(call("file_remove_tree", {text(dir.path("link/"))}).as_num(), 1);
    EXPECT_EQ(slurp(dir.path("kept/x")), "x");
    // What is removed is the path as checked: "sub/link/.." is sub itself,
    // never the folder the link's parent happens to be.
    fs::create_directory(dir.path("sub"));
    fs::create_symlink(dir.path("kept"), dir.path("sub/link"));
    // The 2 are "link" and "sub". Following the link first would make ".." the scratch folder
    // itself, and everything in it would go.
    EXPECT_EQ(call("file_remove_tree", {text(dir.path("sub/link/.."))}).as_num(), 2);
    EXPECT_FALSE(fs::exists(dir.path("sub")));
    EXPECT_EQ(slurp(dir.path("kept/x")), "x");
}

TEST_F(FsBuiltins, ZeroBytePathsNameNothing) {
    // Each would name "f.txt" (or the folder) if the text were cut at the
    // zero byte.
    const std::string bad = dir.path("f.txt") + std::string(1, '\0') + "x";
    // The zero byte is added as a one-character std::string because a C string would end at that
    // byte and append nothing.
    const std::string bad_dir = dir.path("d") + std::string(1, '\0');
    struct Case {
        const char* builtin;
        std::vector<Value> args;
        const char* outcome;
    };
    // The refusal takes each builtin's usual form for a missing path: false from file_exists and
    // file_delete, 0 from file_remove_tree, an empty list from file_glob, and an error from the
    // others.
    const Case cases[] = {
        {"file_exists", {text(bad)}, "false"},
        {"file_is_file", {text(bad)}, "file_is_file(): No such file or directory"},
        {"file_is_dir", {text(bad_dir)}, "file_is_dir(): No such file or directory"},
        {"file_size", {text(bad)}, "file_size(): No such file or directory"},
        {"file_copy", {text(bad), text(dir.path("c"))}, "file_copy(): No such file or directory"},
        {"file_copy", {text(dir.path("f.txt")), text(bad)}, "file_copy(): No such file or directory"},
        {"file_move", {text(bad), text(dir.path("c"))}, "file_move(): No such file or directory"},
        {"file_delete", {text(bad)}, "false"},
        {"file_remove_tree", {text(bad_dir)}, "0"},
        {"mkdir", {text(bad_dir + "/x")}, "mkdir(): No such file or directory"},
        {"file_list", {text(bad_dir)}, "file_list(): No such file or directory"},
        {"file_walk", {text(bad_dir)}, "file_walk(): No such file or directory"},
        {"file_glob", {text(bad)}, "[]"},
        {"file_glob", {text(bad_dir + "/*")}, "[]"},
    };
    for (const Case& c : cases) {
        const ZevoStd::BuiltinFn fn = ZevoStd::find_builtin(c.builtin);
        // The row is const, so the arguments are copied into an array that fn can be given as
        // mutable.
        std::vector<Value> args = c.args;
        std::string got;
        try {
            got = fn(args.data(), static_cast<int>(args.size()), 1).to_str();
        } catch (const JitThrow& e) {
            got = e.message;
        }
        EXPECT_EQ(got, c.outcome) << c.builtin;
    }
    // Several rows delete, move or remove paths that begin with these two names, so both must
    // still be there once the table is done.
    EXPECT_EQ(slurp(dir.path("f.txt")), "abc");
    EXPECT_TRUE(fs::is_directory(dir.path("d")));
    const Value info = call("file_info", {text(bad)});
    EXPECT_TRUE(info.as_dict()->entries.at("exists").is_false());
}

}  // namespace
