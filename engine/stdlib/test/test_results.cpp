// Checks (check, check_eq, check_match) and the aggregators test_summary and
// test_report. A failed check never throws: its result dictionary says so.
// Only argument errors are raised here.

#include <string>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "base/regex_wrapper.h"
#include "stdlib/test/test_builtins.h"
#include "vm/objects.h"
#include "vm/message_value.h"

namespace ZevoStd {

namespace {

// The message argument at `index` when it was passed, else `fallback`.
std::string message_or(const Value* args, int argc, int index, std::string fallback) {
    // Only argc decides: a nil passed explicitly still counts as the message and is shown as text.
    return argc > index ? args[index].to_str() : std::move(fallback);
}

std::string expected_eq(Value actual, Value expected) {
    std::string text = "expected ";
    zevo_append_message_value(text, actual);
    text += " == ";
    zevo_append_message_value(text, expected);
    return text;
}

// On a miss, out keeps its old value, so callers read it only after a true result. A key stored
// with a nil value counts as present.
bool has_key(const GCDict* d, const char* key, Value& out) {
    auto it = d->entries.find(key);
    if (it == d->entries.end()) return false;
    out = it->second;
    return true;
}

}  // namespace

Value test_result_dict(std::string name, bool passed, std::string message, int line) {
    GCDict* d = GC::allocate<GCDict>();
    Value result = Value::object(d);
    auto& e = d->entries;
    // Six entries are added here, and check_eq and check_match each add two more, which makes
    // eight at most.
    e.reserve(8);
    e.insert_or_assign("name", Value::string(std::move(name)));
    e.insert_or_assign("passed", Value::boolean(passed));
    e.insert_or_assign("ok", Value::boolean(passed));
    e.insert_or_assign("status", Value(passed ? "pass" : "fail"));
    e.insert_or_assign("message", Value::string(std::move(message)));
    e.insert_or_assign("line", Value::number(line));
    return result;
}

// Tests the cheap cases first; a value that is neither true nor a dictionary counts as failed,
// however truthy it is.
bool test_result_passed(Value element) noexcept {
    if (element.is_true()) return true;
    if (!element.is_dict()) return false;
    const GCDict* d = element.as_dict();
    Value flag;
    // A present "ok" decides alone, even when falsy.
    if (has_key(d, "ok", flag)) return flag.truthy();
    if (has_key(d, "passed", flag)) return flag.truthy();
    return false;
}

// A pass without a message gets an empty one, which test_report then leaves out. A message given
// by the caller is kept on a pass too.
Value b_check(const char* self, const Value* args, int argc, int line) {
    std::string name = need_str(self, args[0], 0, line);
    const bool passed = args[1].truthy();
    return test_result_dict(std::move(name), passed,
                            message_or(args, argc, 2, passed ? "" : "condition failed"), line);
}

Value b_check_eq(const char* self, const Value* args, int argc, int line) {
    std::string name = need_str(self, args[0], 0, line);
    const bool passed = args[1].eq(args[2]);
    // The comparison text is built only when the check failed and the caller gave no message.
    std::string message = argc > 3 ? args[3].to_str() : passed ? std::string() : expected_eq(args[1], args[2]);
    Value result = test_result_dict(std::move(name), passed, std::move(message), line);
    // The compared values themselves, not copies.
    result.dict_set("actual", args[1]);
    result.dict_set("expected", args[2]);
    return result;
}

// Both compiling and searching sit inside the try block, so a RegexError from either ends in an
// ordinary failed result. The text and pattern are added after it, and so appear in that result as
// well.
Value b_check_match(const char* self, const Value* args, int argc, int line) {
    std::string name = need_str(self, args[0], 0, line);
    const std::string& text = need_str_ref(self, args[1], 1, line);
    const std::string& pattern = need_str_ref(self, args[2], 2, line);
    bool passed = false;
    std::string message;
    try {
        std::shared_ptr<const Regex> re = Regex::compile(pattern);
        RegexMatches m(*re, text);
        passed = m.next();
        message = message_or(args, argc, 3, passed ? "" : "expected " + text + " to match " + pattern);
    } catch (const RegexError& e) {
        // A bad pattern is a failed check, whatever message was passed.
        passed = false;
        message = std::string("regex error: ") + e.what();
    }
    Value result = test_result_dict(std::move(name), passed, std::move(message), line);
    result.dict_set("text", args[1]);
    result.dict_set("pattern", args[2]);
    return result;
}

// Sorts the results with the same rule as test_report, so the two agree on the counts. The
// failures array holds the failing elements as they were passed, in their original order,
// including those that are not dictionaries.
Value b_test_summary(const char* self, const Value* args, int, int line) {
    const GCArray* results = need_arr(self, args[0], 0, line);
    GCArray* failures = GC::allocate<GCArray>();
    std::size_t passed = 0;
    for (const Value& e : results->elements) {
        if (test_result_passed(e))
            ++passed;
        else
            failures->elements.push_back(e);
    }
    const std::size_t total = results->elements.size();
    GCDict* d = GC::allocate<GCDict>();
    auto& entries = d->entries;
    entries.insert_or_assign("total", Value::number(static_cast<double>(total)));
    entries.insert_or_assign("passed", Value::number(static_cast<double>(passed)));
    entries.insert_or_assign("failed", Value::number(static_cast<double>(total - passed)));
    // An empty array gives 0 == 0, so a run with no results is reported as ok.
    entries.insert_or_assign("ok", Value::boolean(passed == total));
    entries.insert_or_assign("failures", Value::object(failures));
    return Value::object(d);
}

// Writes the title, one line per result and a closing line of totals. A failed check named "login"
// with the default message becomes "[FAIL] login - condition failed".
Value b_test_report(const char* self, const Value* args, int argc, int line) {
    const GCArray* results = need_arr(self, args[0], 0, line);
    std::string text = argc > 1 ? need_str(self, args[1], 1, line) : std::string("Zevo tests");
    text += '\n';
    std::size_t passed = 0;
    std::size_t number = 0;
    for (const Value& e : results->elements) {
        // Counts every element, named or not, so the number in "check 3" is the position in the
        // array, starting at 1.
        ++number;
        const bool ok = test_result_passed(e);
        if (ok) ++passed;
        text += ok ? "[PASS] " : "[FAIL] ";
        Value field;
        const bool dict = e.is_dict();
        if (dict && has_key(e.as_dict(), "name", field)) {
            field.append_to(text);
        } else {
            text += "check ";
            text += std::to_string(number);
        }
        // A stored message wins, even an empty one, which then prints no detail. Without a
        // message, only a falsy element gets the word "failed": a plain false in third place gives
        // "[FAIL] check 3 - failed".
        std::string detail;
        if (dict && has_key(e.as_dict(), "message", field))
            detail = field.to_str();
        else if (!e.truthy())
            detail = "failed";
        if (!detail.empty()) {
            text += " - ";
            text += detail;
        }
        text += '\n';
    }
    const std::size_t total = results->elements.size();
    // No newline follows the totals. Three results with two passes end in "total: 3, passed: 2,
    // failed: 1". The subtraction cannot wrap, because passed grows at most once per element.
    text += "total: " + std::to_string(total) + ", passed: " + std::to_string(passed) +
            ", failed: " + std::to_string(total - passed);
    return Value::string(std::move(text));
}

}  // namespace ZevoStd
