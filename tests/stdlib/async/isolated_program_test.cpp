// async_zevo against a fake engine (tests/support/fake_engine.sh, named by
// ZEVO_EXECUTABLE): what the child is started with, how its exit status and
// output become the task's outcome, the refusals made before any file
// exists, and that no snapshot file outlives its task whatever happens.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "platform/environment.h"
#include "stdlib/async/async_runtime.h"
#include "stdlib/async/runtime_settings.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/host/host_test_util.h"
#include "stdlib/web/web_test_util.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using web_test::dict;
using web_test::text;

const std::string kFake = std::string(ZEVO_TEST_SUPPORT_DIR) + "/fake_engine.sh";

// Two scratch folders keep the count in TearDown honest: temp_ becomes TMPDIR, where snapshot
// files land, while programs_ holds the sources and pid files, which would otherwise count as
// leftovers.
class IsolatedTask : public builtin_test::HeapTest {
protected:
    void SetUp() override {
        env_.set("TMPDIR", temp_.root());
        env_.set("ZEVO_EXECUTABLE", kFake);
        // Blanked so that a test sees just the settings it makes itself, not values exported by
        // the shell that runs the tests.
        for (const char* name : {"FAKE_ENGINE_MODE", "FAKE_ENGINE_TEXT", "FAKE_ENGINE_BYTES", "FAKE_ENGINE_STATUS"}) {
            env_.set(name, "");
        }
    }
    void TearDown() override {
        // Checked before the workers are joined below, so an awaited task must have removed its
        // files by the time its awaiter gets the outcome, not merely by the time the runtime shuts
        // down.
        EXPECT_TRUE(temp_.entries().empty()) << "snapshot files left: " << temp_.entries().size();
        // Joins the shared runtime's workers, so later tests that fork
        // (death tests) do not inherit a runtime whose threads are gone.
        EXPECT_TRUE(ZevoStd::async_runtime().configure(ZevoStd::AsyncRuntime::default_workers(),
                                                       ZevoStd::AsyncRuntime::kDefaultQueue));
        HeapTest::TearDown();
    }

    std::string program(const std::string& name, const std::string& bytes = "print(1)") {
        return programs_.put(name, bytes);
    }
    // Writes the program file anew, then starts the task and returns its id without waiting.
    // Entries in more are stored last, so a "program" key there would replace the path just
    // written.
    Value start(const std::string& name, std::initializer_list<std::pair<const char*, Value>> more = {}) {
        GCDict* spec = dict({{"program", text(program(name))}}).as_dict();
        for (const auto& [k, v] : more) spec->entries[k] = v;
        return call("async_zevo", {Value::object(spec)});
    }
    // The id is held as a floating-point number; without the cast, std::to_string would give
    // "7.000000" where the messages have "7".
    static std::string id_text(const Value& id) { return std::to_string(static_cast<long long>(id.as_num())); }
    // The task's result, or its failure as async_await reports it.
    static std::string outcome(const Value& id) {
        // Success and failure both come back as a string, so a test can compare either with a
        // single EXPECT_EQ. A successful result must be a string, since as_str() is called on it
        // unconditionally.
        try {
            return call("async_await", {id}).as_str();
        } catch (const JitThrow& e) {
            return e.message;
        }
    }

    host_test::EnvPatch env_;
    host_test::ScratchDir temp_, programs_;
};

TEST_F(IsolatedTask, ExitStatusAndOutputMakeTheOutcome) {
    // After this prefix come the code and, if there was output, ": " with at most 8192 bytes of
    // it. So 10000 bytes are cut to 8192 plus the marker, exactly 8192 pass uncut, and empty
    // output ends the message at the code with no colon.
    const std::string failed = "async_await(): task <id> failed: async_zevo(): isolated program exited with code ";
    struct Case {
        const char* mode;
        const char* setting;  // FAKE_ENGINE_TEXT or FAKE_ENGINE_BYTES
        const char* status;
        std::string expected;  // <id> stands for the task id
    } cases[] = {
        {"text", "ok\\n", "0", "ok\n"},
        {"text", "", "0", ""},
        {"bytes", "10000", "2", failed + "2: " + std::string(8192, 'x') + "... [truncated]"},
        {"bytes", "8192", "3", failed + "3: " + std::string(8192, 'x')},
        {"text", "", "1", failed + "1"},
        {"text", "a\\0b", "0", std::string("a\0b", 3)},
    };
    // The last row's expected string is built with an explicit length of 3, so the zero byte
    // between a and b has to survive the way from the child's output to the task's result.
    for (const Case& c : cases) {
        env_.set("FAKE_ENGINE_MODE", c.mode);
        env_.set(std::string(c.mode) == "text" ? "FAKE_ENGINE_TEXT" : "FAKE_ENGINE_BYTES", c.setting);
        env_.set("FAKE_ENGINE_STATUS", c.status);
        const Value id = start("job.zevo");
        std::string expected = c.expected;
        // The id is known only once the task has started, so the mark is filled in here: for id 7,
        // "task <id> failed" becomes "task 7 failed". Rows that expect plain output have no mark
        // and stay as they are.
        if (const auto at = expected.find("<id>"); at != std::string::npos) expected.replace(at, 4, id_text(id));
        EXPECT_EQ(outcome(id), expected) << c.mode << " " << c.setting << " " << c.status;
    }
}

// The lines the fake prints: "[arg]" per argument, the content of each
// argument that names a file, then "child=<ZEVO_ASYNC_CHILD>".
std::vector<std::string> lines_of(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    // getline drops the newline and adds no empty line after a final one, so "a\nb\n" gives two
    // lines and empty output gives none.
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// A snapshot path ".../zevo_async_isolate_<random><suffix>": nothing in
// the name can be foreseen, neither the pid nor a count.
void expect_snapshot_name(const std::string& path, const std::string& suffix) {
    const std::string name = std::filesystem::path(path).filename();
    // rfind with position 0 can match only at the very start: a result of 0 means the name has the
    // prefix, npos that it does not.
    EXPECT_EQ(name.rfind("zevo_async_isolate_", 0), 0u) << name;
    // The underscore after the pid matters: random characters that happen to begin with the pid's
    // digits do not fail the check unless an underscore follows them.
    EXPECT_EQ(name.rfind("zevo_async_isolate_" + std::to_string(getpid()) + "_", 0), std::string::npos) << name;
    // The size is tested first because the subtraction is unsigned and would wrap round for a name
    // shorter than the suffix.
    EXPECT_TRUE(name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        << name;
}

TEST_F(IsolatedTask, ChildGetsTheSnapshotsAndTheChildMark) {
    struct Case {
        const char* program;
        bool bytecode;
    } cases[] = {{"job.zevo", false}, {"TASK.ZEVO", false}, {"job.zevo.bc", true}, {"job.BC", true}, {".bc", true}};
    // Parsing turns the escapes into a real control byte and a real tab. The snapshot must escape
    // them again, which is what got[4] is compared with below.
    const Value input = call("json_parse", {text("[1, {\"a\": true}, \"t\\u0001\\t\"]")});
    std::set<std::string> seen;
    for (const Case& c : cases) {
        const Value id = start(c.program, {{"input", input}});
        std::vector<std::string> got = lines_of(outcome(id));
        const std::string suffix = c.bytecode ? ".zevo.bc" : ".zevo";
        if (c.bytecode) {
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.front(), "[--load]") << c.program;
            // With --load removed, both kinds leave the same six lines: program path, its content,
            // "[--]", input path, its content and the child mark.
            got.erase(got.begin());
        }
        // Has to be an ASSERT, as the indexes 0 to 5 are read below without another check.
        ASSERT_EQ(got.size(), 6u) << c.program;
        // Takes off the first and last character, so "[ab]" gives "ab". Lines shorter than two
        // characters are returned whole, because size() - 2 would wrap round.
        auto unbracket = [](const std::string& l) { return l.size() >= 2 ? l.substr(1, l.size() - 2) : l; };
        const std::string program_path = unbracket(got[0]);
        const std::string input_path = unbracket(got[3]);
        EXPECT_EQ(got[1], "print(1)");
        EXPECT_EQ(got[2], "[--]");
        EXPECT_EQ(got[4], "[1,{\"a\":true},\"t\\u0001\\t\"]");
        EXPECT_EQ(got[5], "child=1");
        EXPECT_EQ(std::filesystem::path(program_path).parent_path(), temp_.root());
        expect_snapshot_name(program_path, suffix);
        expect_snapshot_name(input_path, ".json");
        EXPECT_NE(program_path, input_path);
        // Program snapshot paths must differ between the rows too, even when two rows end in the
        // same suffix.
        EXPECT_TRUE(seen.insert(program_path).second) << c.program;
    }
}

TEST_F(IsolatedTask, NoSnapshotOutlivesItsTask) {
    // Refused by the runtime: the body is dropped unrun.
    const Value scope = call("async_scope_open", {});
    // Cancelling is enough to close the scope to new tasks: the start below is refused although
    // async_scope_close has not been called yet.
    call("async_scope_cancel", {scope});
    const Value spec = dict({{"program", text(program("job.zevo"))}});
    EXPECT_EQ(error_of("async_zevo", {spec, scope}), "async_zevo(): scope is closed");
    call("async_scope_close", {scope});
    // Looked at here as well as in TearDown, so that a file left by the refused start is blamed on
    // this step and not on the later ones.
    EXPECT_TRUE(temp_.entries().empty());

    // Cancelled at once, queued or just started.
    const Value early = call("async_zevo", {spec});
    call("async_cancel", {early});
    EXPECT_EQ(outcome(early), "async_await(): task " + id_text(early) + " cancelled");

    // Cancelled and timed out while the child runs: the child is gone too.
    env_.set("FAKE_ENGINE_MODE", "hang");
    for (const bool cancel : {true, false}) {
        const std::string pidfile = programs_.path(cancel ? "cancel.pid" : "timeout.pid");
        env_.set("FAKE_ENGINE_PIDFILE", pidfile);
        // The cancelled run gets a 60000 ms limit so that the cancel comes well before the
        // timeout; the other run is left to hit its 50 ms limit.
        const Value id = start("job.zevo", {{"timeout_ms", Value::number(cancel ? 60000 : 50)}});
        std::string expected = "async_await(): task " + id_text(id);
        // Waits for the pid file so that the cancel meets a running child. The async_ready test
        // ends the loop if the task finishes without writing one, which would otherwise spin
        // forever.
        if (cancel) {
            while (!std::filesystem::exists(pidfile) && !call("async_ready", {id}).truthy()) usleep(1000);
            call("async_cancel", {id});
            expected += " cancelled";
        } else {
            expected += " failed: async subprocess timed out after 50 ms";
        }
        EXPECT_EQ(outcome(id), expected);
        // The time limit may strike before the child has written its id.
        if (!cancel && !std::filesystem::exists(pidfile)) continue;
        std::ifstream in(pidfile);
        pid_t pid = 0;
        in >> pid;
        // An empty or unreadable file leaves pid at 0, and kill() takes 0 or a negative number as
        // a process group, so the check below would say nothing about the child.
        ASSERT_GT(pid, 0);
        // Signal 0 delivers nothing and only asks whether the process exists. An exited child that
        // nobody has waited for still exists in this sense, so it must have been reaped before the
        // await returned.
        EXPECT_NE(kill(pid, 0), 0) << "the child outlived its task";
    }
}

TEST_F(IsolatedTask, RefusalsComeBeforeAnyFile) {
    const std::string job = program("job.zevo");
    // These files exist so that their rows get past the regular-file check or show its limits:
    // job.txt can fail only on its ending, and dir.zevo, with a proper ending, only for being a
    // directory.
    program("job.txt");
    program("x.sh", "echo not a program");
    std::filesystem::create_directory(programs_.path("dir.zevo"));
    const Value nan = Value::number(std::nan(""));
    GCArray* cycle = GC::allocate<GCArray>();
    cycle->elements.push_back(Value::object(cycle));
    struct Case {
        Value spec;
        std::string message;
    } cases[] = {
        {Value::number(1), "async_zevo(): arg 1 must be a dict, got 1"},
        {dict({}), "async_zevo(): spec.program must be a string"},
        {dict({{"program", Value::number(3)}}), "async_zevo(): spec.program must be a string"},
        {dict({{"program", text(job)}, {"timeout_ms", Value::number(0)}}),
         "async_zevo(): spec.timeout_ms must be an integer from 1 to 3600000"},
        {dict({{"program", text(job)}, {"timeout_ms", Value::number(1.5)}}),
         "async_zevo(): spec.timeout_ms must be an integer from 1 to 3600000"},
        {dict({{"program", text(job)}, {"timeout_ms", Value::number(3600001)}}),
         "async_zevo(): spec.timeout_ms must be an integer from 1 to 3600000"},
        {dict({{"program", text(job)}, {"timeout_ms", nan}}),
         "async_zevo(): spec.timeout_ms must be an integer from 1 to 3600000"},
        {dict({{"program", text(job)}, {"timeout_ms", Value::nil()}}),
         "async_zevo(): spec.timeout_ms must be an integer from 1 to 3600000"},
        {dict({{"program", text(job)}, {"timeout_ms", text("5")}}),
         "async_zevo(): spec.timeout_ms must be an integer from 1 to 3600000"},
        {dict({{"program", text("")}}), "async_zevo(): path is empty or contains a newline"},
        {dict({{"program", text(job + "\n")}}), "async_zevo(): path is empty or contains a newline"},
        {dict({{"program", text(programs_.path("missing.zevo"))}}), "async_zevo(): path must name a regular file"},
        {dict({{"program", text(programs_.path("dir.zevo"))}}), "async_zevo(): path must name a regular file"},
        // The OS would stop at the zero byte and open x.sh.
        {dict({{"program", text(programs_.path(std::string("x.sh\0.zevo", 10)))}}),
         "async_zevo(): path must name a regular file"},
        {dict({{"program", text(programs_.path("job.txt"))}}),
         "async_zevo(): program must end in .zevo, .zevo.bc, or .bc"},
        {dict({{"program", text(job)}, {"input", Value::object(cycle)}}),
         "async_zevo(): input contains a cyclic array or dict"},
    };
    // The rows for timeout_ms and input name a valid program, so the message can come only from
    // the field under test.
    for (const Case& c : cases) EXPECT_EQ(error_of("async_zevo", {c.spec}), c.message) << c.message;
    EXPECT_EQ(error_of("async_zevo", {}), "async_zevo(): expected 1..2 arg(s), got 0");
    // The second argument is the scope id; a fraction is refused even though the spec itself is
    // valid.
    EXPECT_EQ(error_of("async_zevo", {dict({{"program", text(job)}}), Value::number(1.5)}),
              "async_zevo(): arg 2 must be an integer id");

    // The executable: a directory is refused; a bare name is looked up
    // along PATH.
    env_.set("ZEVO_EXECUTABLE", programs_.root());
    EXPECT_EQ(error_of("async_zevo", {dict({{"program", text(job)}})}), "async_zevo(): path must name a regular file");
    env_.set("ZEVO_EXECUTABLE", "fake_engine.sh");
    env_.set("PATH", ZEVO_TEST_SUPPORT_DIR);
    env_.set("FAKE_ENGINE_MODE", "text");
    env_.set("FAKE_ENGINE_TEXT", "found");
    // This start also uses the largest allowed timeout, 3600000, which must be accepted where
    // 3600001 was refused above.
    EXPECT_EQ(outcome(call("async_zevo", {dict({{"program", text(job)}, {"timeout_ms", Value::number(3600000)}})})),
              "found");
}

TEST_F(IsolatedTask, AChildStartsNoChildren) {
    ZevoStd::async_isolated_child_storage() = true;
    // The refusal comes before the arguments are looked at: outside a child, 5 would be reported
    // as not being a dict.
    EXPECT_EQ(error_of("async_zevo", {Value::number(5)}),
              "async_zevo(): recursive isolated program spawning is disabled");
    EXPECT_EQ(error_of("async_zevo", {Value::nil(), text("x")}),
              "async_zevo(): recursive isolated program spawning is disabled");
    // The argument count is still judged first, so an empty call gets the usual message even in a
    // child.
    EXPECT_EQ(error_of("async_zevo", {}), "async_zevo(): expected 1..2 arg(s), got 0");
    // The flag outlives the test, so leaving it set would make async_zevo refuse in tests that run
    // later in this process.
    ZevoStd::async_isolated_child_storage() = false;
}

}  // namespace
