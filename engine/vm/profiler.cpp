/*
 * Records which callees each call instruction reached and turns the three per-instruction maps
 * into a text report or a JSON document. Both reports start from the same summary pass and use the
 * same percentage helper, so their figures agree. They differ in selection: the text form ranks
 * sites by activity and keeps the top few, the JSON form lists each recorded site in index order.
 * Operator names are not stored with the counts but read from the chunk given at report time, so
 * that chunk must be the one the indices were recorded against.
 */
#include "vm/profiler.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "base/quoted_text.h"
#include "bytecode/chunk.h"
#include "platform/file_io.h"
#include "vm/objects.h"

void Profiler::record_call(std::uint64_t ip, const std::string& callee) {
    // The lookup creates the site on its first call, with the monomorphic mark set. Calls to ""
    // and then "f" leave callee "f" and the mark intact; a later "g" clears the mark, which
    // nothing here sets again, while callee stays "f".
    CallSite& s = calls[ip];
    ++s.count;
    ++s.targets[callee];
    // An empty first name is replaced by the next one without losing the
    // monomorphic mark.
    if (s.callee.empty()) s.callee = callee;
    else if (callee != s.callee) s.monomorphic = false;
}

namespace {

struct Summary {
    std::uint64_t call_sites = 0, arith_sites = 0, branch_sites = 0;
    std::uint64_t mono = 0, poly = 0, pure = 0;
};

Summary summarize(const Profiler& p) {
    Summary s;
    s.call_sites = p.calls.size();
    s.arith_sites = p.arith.size();
    s.branch_sites = p.branches.size();
    // A call site falls in exactly one of the two groups, so mono + poly equals call_sites.
    for (const auto& [ip, site] : p.calls) (site.monomorphic ? s.mono : s.poly)++;
    // A single execution with a non-number operand is enough to drop a site from the pure count.
    for (const auto& [ip, site] : p.arith)
        if (site.other == 0) ++s.pure;
    return s;
}

std::uint64_t total_of(const ArithSite& s) { return s.num_num + s.other; }
std::uint64_t total_of(const BranchSite& s) { return s.taken + s.not_taken; }

// part * 100 / total in floating point, 0 for a zero total.
double percent(std::uint64_t part, std::uint64_t total) {
    if (total == 0) return 0.0;
    // The cast comes before the multiplication, so part * 100 cannot wrap for a huge count; 19 of
    // 20 gives 95.
    return static_cast<double>(part) * 100.0 / static_cast<double>(total);
}

void append_fixed(std::string& out, double v, int decimals) {
    // Sized for percentages, the longest being 100.00 with six characters; far larger values would
    // need more room.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

void append_u64(std::string& out, std::uint64_t v) {
    // A 64-bit number has at most 20 digits, so it fits. No terminator is needed because the
    // append takes a range.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Right-aligned in `width` columns; a wider text is written whole.
void append_padded(std::string& out, std::string_view text, std::size_t width) {
    if (text.size() < width) out.append(width - text.size(), ' ');
    out.append(text);
}

void append_padded(std::string& out, std::uint64_t v, std::size_t width) {
    // The digits are made first because the padding depends on their count: 42 in width 5 gets
    // three leading spaces.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    append_padded(out, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), width);
}

// The sites of one map, largest key first; equal keys by ascending index so
// the report is the same from run to run.
template <class Site, class Key>
std::vector<std::pair<std::uint64_t, const Site*>> hottest(
    const std::unordered_map<std::uint64_t, Site>& sites, std::size_t limit, Key key) {
    // Points into the map instead of copying the sites, so the result must be used before any
    // entry is erased.
    std::vector<std::pair<std::uint64_t, const Site*>> v;
    v.reserve(sites.size());
    for (const auto& [ip, site] : sites) v.emplace_back(ip, &site);
    std::size_t k = std::min(limit, v.size());
    // Orders just the first k places: with 25 sites and a limit of 10, the other 15 stay unsorted
    // and the resize drops them. Capping k at the size keeps the middle iterator within the
    // vector.
    std::partial_sort(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end(),
                      [&](const auto& a, const auto& b) {
                          std::uint64_t ka = key(*a.second), kb = key(*b.second);
                          if (ka != kb) return ka > kb;
                          return a.first < b.first;
                      });
    v.resize(k);
    return v;
}

// Every site of one map in ascending index order.
template <class Site>
std::vector<std::pair<std::uint64_t, const Site*>> by_index(const std::unordered_map<std::uint64_t, Site>& sites) {
    std::vector<std::pair<std::uint64_t, const Site*>> v;
    v.reserve(sites.size());
    for (const auto& [ip, site] : sites) v.emplace_back(ip, &site);
    // Indices are unique map keys, so no tie-break is needed, and the unspecified order of the
    // hash map no longer shows.
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return v;
}

// Limit for each section of the text report; the JSON document is not cut.
constexpr std::size_t kTopSites = 10;

using ZevoStd::append_quoted_text;

}  // namespace

std::string Profiler::op_name(const JitChunk& chunk, std::uint64_t ip) {
    if (ip >= chunk.code.size()) return "?";
    // Kept as a raw number so that the fallback can print it: an opcode without a case below,
    // numbered 57 say, becomes "OP_57".
    const std::uint8_t op = chunk.code[ip].op;
    switch (static_cast<JitOp>(op)) {
        case JitOp::ADD: return "ADD";
        case JitOp::SUB: return "SUB";
        case JitOp::MUL: return "MUL";
        case JitOp::DIV: return "DIV";
        case JitOp::MOD: return "MOD";
        case JitOp::NEG: return "NEG";
        default: break;
    }
    std::string name = "OP_";
    append_u64(name, op);
    return name;
}

std::string Profiler::method_label(Value receiver, std::string_view method) {
    std::string label;
    switch (receiver.obj_kind()) {
        // Read as an instance only after the kind says so. An instance without a class name yields
        // an empty string, so its method run is labelled ".run".
        case GC_INSTANCE: label = receiver.as_instance()->type_name(); break;
        case GC_ARRAY: label = "[array]"; break;
        case GC_DICT: label = "[dict]"; break;
        default: label = "[?]"; break;
    }
    label += '.';
    label += method;
    return label;
}

std::string Profiler::text_report(const JitChunk& chunk) const {
    const Summary s = summarize(*this);
    std::string out = "\n=== Zevo Runtime Profile Report ===\nSummary\n";
    // The ending is a parameter because section headings close a parenthesis and the last summary
    // line adds a blank line.
    auto line = [&](const char* label, std::uint64_t n, const char* end) {
        out += label;
        append_u64(out, n);
        out += end;
    };
    line("  Call sites: ", s.call_sites, "\n");
    line("  Arithmetic sites: ", s.arith_sites, "\n");
    line("  Branch sites: ", s.branch_sites, "\n");
    line("  Monomorphic call sites: ", s.mono, "\n");
    line("  Polymorphic call sites: ", s.poly, "\n");
    line("  Pure-number arithmetic sites: ", s.pure, "\n\n");

    // A section whose map is empty is left out with its heading, whereas the JSON form still
    // writes an empty array.
    if (!calls.empty()) {
        auto top = hottest(calls, kTopSites, [](const CallSite& c) { return c.count; });
        // Prints the number of sites shown, not the limit: three recorded sites give "top 3".
        line("Hot Call Sites (top ", top.size(), ")\n");
        for (const auto& [ip, site] : top) {
            out += "  ip=";
            append_padded(out, ip, 5);
            out += "  calls=";
            append_padded(out, site->count, 8);
            out += "  ";
            // One name can stand for the site only while the mark holds; otherwise the count of
            // distinct names is printed.
            if (site->monomorphic) {
                out += "mono:";
                out += site->callee;
            } else {
                out += "poly:";
                append_u64(out, site->targets.size());
                out += " targets";
            }
            out += '\n';
        }
        out += '\n';
    }
    if (!arith.empty()) {
        auto top = hottest(arith, kTopSites, [](const ArithSite& a) { return total_of(a); });
        line("Arithmetic Type Feedback (top ", top.size(), ")\n");
        for (const auto& [ip, site] : top) {
            const std::uint64_t total = total_of(*site);
            out += "  ip=";
            append_padded(out, ip, 5);
            out += "  op=";
            append_padded(out, op_name(chunk, ip), 8);
            out += "  execs=";
            append_padded(out, total, 8);
            out += "  ";
            if (site->other == 0) {
                out += "num-only JIT candidate";
            } else {
                // other > 0, so p < 100 and truncation stays in range.
                const double p = percent(site->num_num, total);
                // Strictly above 90: 19 of 20 numeric prints "mostly-num 95%", while 9 of 10
                // prints "mixed". The cast drops the fraction, so 999 of 1000 prints 99%.
                if (p > 90.0) {
                    out += "mostly-num ";
                    append_u64(out, static_cast<std::uint64_t>(p));
                    out += '%';
                } else {
                    out += "mixed";
                }
            }
            out += '\n';
        }
        out += '\n';
    }
    if (!branches.empty()) {
        auto top = hottest(branches, kTopSites, [](const BranchSite& b) { return total_of(b); });
        line("Branch Feedback (top ", top.size(), ")\n");
        for (const auto& [ip, site] : top) {
            const std::uint64_t total = total_of(*site);
            out += "  ip=";
            append_padded(out, ip, 5);
            out += "  total=";
            append_padded(out, total, 8);
            out += "  taken=";
            append_padded(out, site->taken, 8);
            out += "  not_taken=";
            append_padded(out, site->not_taken, 8);
            out += "  bias=";
            // 3 taken and 1 not taken gives "75.0% taken". A tie of 2 and 2 fails the strict
            // comparison below and prints "50.0% not-taken".
            append_fixed(out, percent(std::max(site->taken, site->not_taken), total), 1);
            out += site->taken > site->not_taken ? "% taken\n" : "% not-taken\n";
        }
        out += '\n';
    }
    return out;
}

// Flushed, so a JSON report written next to the same terminal or pipe
// follows it instead of overtaking it.
void Profiler::print_text_report(const JitChunk& chunk) const { std::cout << text_report(chunk) << std::flush; }

std::string Profiler::to_json(const JitChunk& chunk) const {
    const Summary s = summarize(*this);
    std::string out = "{\n  \"summary\": {\n";
    // The caller must pass true for the final member, since JSON allows no comma after it. The key
    // is written unescaped, so it has to be plain text.
    auto field = [&](const char* key, std::uint64_t n, bool last) {
        out += "    \"";
        out += key;
        out += "\": ";
        append_u64(out, n);
        out += last ? "\n" : ",\n";
    };
    field("call_sites", s.call_sites, false);
    field("arithmetic_sites", s.arith_sites, false);
    field("branch_sites", s.branch_sites, false);
    field("monomorphic_call_sites", s.mono, false);
    field("polymorphic_call_sites", s.poly, false);
    field("pure_number_arithmetic_sites", s.pure, true);
    out += "  },\n";

    // "[" + ("\n    {...}" joined by ",") + "\n  ]", or "[]" when empty.
    auto array = [&](const char* key, const auto& sites, auto&& write_object, const char* after) {
        out += "  \"";
        out += key;
        out += "\": [";
        bool first = true;
        // The loop keeps the temporary vector alive, and its pointers refer to the profiler's own
        // map, which outlives it.
        for (const auto& [ip, site] : by_index(sites)) {
            if (!first) out += ',';
            first = false;
            out += "\n    ";
            write_object(ip, *site);
        }
        // If first is still true no object was written, and the bracket closes at once to give [].
        if (!first) out += "\n  ";
        out += ']';
        out += after;
    };
    array(
        "calls", calls,
        [&](std::uint64_t ip, const CallSite& c) {
            out += "{\"ip\":";
            append_u64(out, ip);
            out += ",\"call_count\":";
            append_u64(out, c.count);
            out += c.monomorphic ? ",\"monomorphic\":true" : ",\"monomorphic\":false";
            out += ",\"callee\":";
            // Callee names come from the recorded run, not from literals here, so they go through
            // the quoting helper.
            append_quoted_text(out, c.callee);
            out += ",\"target_count\":";
            append_u64(out, c.targets.size());
            out += '}';
        },
        ",\n");
    array(
        "arithmetic", arith,
        [&](std::uint64_t ip, const ArithSite& a) {
            const std::uint64_t total = total_of(a);
            out += "{\"ip\":";
            append_u64(out, ip);
            out += ",\"op\":";
            append_quoted_text(out, op_name(chunk, ip));
            out += ",\"total\":";
            append_u64(out, total);
            out += ",\"num_num\":";
            append_u64(out, a.num_num);
            out += ",\"other\":";
            append_u64(out, a.other);
            out += ",\"mono_percent\":";
            // The share of executions where both operands were numbers: 3 of 4 gives 75.00.
            append_fixed(out, percent(a.num_num, total), 2);
            out += '}';
        },
        ",\n");
    array(
        "branches", branches,
        [&](std::uint64_t ip, const BranchSite& b) {
            const std::uint64_t total = total_of(b);
            out += "{\"ip\":";
            append_u64(out, ip);
            out += ",\"total\":";
            append_u64(out, total);
            out += ",\"taken\":";
            append_u64(out, b.taken);
            out += ",\"not_taken\":";
            append_u64(out, b.not_taken);
            out += ",\"bias_percent\":";
            // The share of the more frequent direction without saying which; a reader compares
            // taken with not_taken for that.
            append_fixed(out, percent(std::max(b.taken, b.not_taken), total), 2);
            out += '}';
        },
        "\n");
    out += "}\n";
    return out;
}

bool Profiler::write_json(const std::string& path, const JitChunk& chunk) const {
    // Built in full before the path is touched, so an exception while formatting leaves an
    // existing report as it was.
    const std::string json = to_json(chunk);
    // A pipe or device (say /dev/stdout, whose /proc link names no path) is
    // written where it is; the kernel resolves the link here.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A missing path, a failed status call, a regular file and a directory all skip this branch
    // and go to the replacing writer.
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status)) {
        std::ofstream out(path, std::ios::binary);
        if (!out) return false;
        out.write(json.data(), static_cast<std::streamsize>(json.size()));
        // Flushed before the state is tested, because buffered bytes may fail only when they are
        // handed to the system.
        out.flush();
        return static_cast<bool>(out);
    }
    // Files go through the shared replacing writer: a temporary beside the
    // target and a rename, so a failed write never leaves a truncated
    // report; links are written through.
    return zevo_replace_file(path, json) == ZevoWriteStatus::ok;
}
