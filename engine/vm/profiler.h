#pragma once
// Type feedback gathered while a script runs with profiling on: per
// instruction index, how calls, arithmetic and conditional jumps behaved.
// The interpreter records; the driver prints the text report after the run
// and can write the same data as JSON for tools.
//
// Recording is one hash lookup per event (plus one string-keyed lookup for
// calls); sorting and formatting happen only when a report is written.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vm/value.h"

struct JitChunk;

struct ArithSite {
    std::uint64_t num_num = 0;  // both operands were numbers
    std::uint64_t other = 0;
};

struct BranchSite {
    std::uint64_t taken = 0;
    std::uint64_t not_taken = 0;
};

struct CallSite {
    std::uint64_t count = 0;
    bool monomorphic = true;  // false once a callee other than `callee` was seen
    std::string callee;       // the first non-empty callee name
    std::unordered_map<std::string, std::uint64_t> targets;
};

class Profiler {
public:
    std::unordered_map<std::uint64_t, ArithSite> arith;
    std::unordered_map<std::uint64_t, CallSite> calls;
    std::unordered_map<std::uint64_t, BranchSite> branches;

    void record_call(std::uint64_t ip, const std::string& callee);
    void record_arith(std::uint64_t ip, bool both_numbers) {
        ArithSite& s = arith[ip];
        if (both_numbers) ++s.num_num;
        else ++s.other;
    }
    void record_branch(std::uint64_t ip, bool taken) {
        BranchSite& s = branches[ip];
        if (taken) ++s.taken;
        else ++s.not_taken;
    }

    // The human-readable report; print_text_report writes it to std::cout.
    std::string text_report(const JitChunk& chunk) const;
    void print_text_report(const JitChunk& chunk) const;

    // The JSON document, byte for byte in its fixed layout.
    std::string to_json(const JitChunk& chunk) const;
    // Replaces the file at path with to_json; false when it cannot be
    // opened (nothing written) or the stream failed while writing.
    bool write_json(const std::string& path, const JitChunk& chunk) const;

    // "ADD", "SUB", "MUL", "DIV", "MOD", "NEG", else "OP_" + number, and "?"
    // for an index outside the chunk's code.
    static std::string op_name(const JitChunk& chunk, std::uint64_t ip);

    // The callee text of a method call: "Class.name" for an instance,
    // "[array].name", "[dict].name", and "[?].name" for anything else.
    static std::string method_label(Value receiver, std::string_view method);
};
