// Writes docs/builtins.md: every builtin and every standard-module member
// with its signature and one line, taken from the engine's own signature
// catalogue, registry and module mapping so the page cannot drift from
// what the engine answers. With --check FILE it compares instead of
// printing and says how to regenerate. With --methods FILE it writes the
// method tables into docs/reference.md between their markers (--methods
// --check FILE compares).

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "method_index.h"
#include "stdlib/catalogue/module_member_signatures.h"
#include "stdlib/catalogue/builtin_signatures.h"
#include "stdlib/core/registry.h"
#include "vm/module_members.h"
#include "vm/stdlib_names.h"

namespace {

struct Row {
    std::string label;
    std::string description;
};

// Table cells: a "|" would end the cell, a line break the row.
std::string cell(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '|') {
            out += "\\|";
        } else if (c == '\n' || c == '\r') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string code(std::string_view text) { return "`" + cell(text) + "`"; }

std::string generate() {
    std::unordered_map<std::string, Row> rows;
    for (const ZevoStd::BuiltinSignatureRow& r : ZevoStd::catalogued_builtins()) {
        // The first row of a name wins, as in the lookup.
        rows.emplace(std::string(r.name), Row{std::string(r.label), std::string(r.description)});
    }
    std::set<std::string> names;
    for (const std::string& n : ZevoStd::names()) names.insert(n);
    for (std::string_view n : kVmBuiltinNames) names.emplace(n);

    std::ostringstream out;
    out << "# Builtin index\n\n"
           "Every builtin function and every member of the standard modules, with its\n"
           "signature and one line. Optional arguments are in square brackets. This\n"
           "file is generated from the engine's signature catalogue by\n"
           "`tools/builtin_index`; do not edit it by hand. After changing the\n"
           "catalogue, regenerate it with\n\n"
           "    build/test/bin/zevo_builtin_index > docs/builtins.md\n\n"
           "The guide (`docs/guide.md`) shows how the areas fit together.\n\n";

    std::vector<std::string> modules(kStdlibModules.begin(), kStdlibModules.end());
    std::sort(modules.begin(), modules.end());

    // A builtin without a row of its own borrows the call form of the first
    // module member that calls it, with the flat name in front.
    std::unordered_map<std::string, std::string> member_forms;
    for (const std::string& m : modules) {
        for (const auto& member : ZevoStd::module_member_signatures(m)) {
            std::string flat = zevo::vm::module_builtin_name(m, member.first);
            std::size_t open = member.second.find('(');
            if (flat.empty() || open == std::string::npos) continue;
            member_forms.emplace(flat, flat + member.second.substr(open));
        }
    }

    out << "## Modules\n\n"
           "After `use NAME` a script calls a member after the module's name and a\n"
           "dot (`json.parse(text)` after `use json`); each member calls the flat\n"
           "builtin in the `builtin` column, which is also callable without `use`.\n\n";
    for (const std::string& m : modules) {
        std::vector<std::string> aliases;
        for (const StdlibModuleAlias& a : kStdlibModuleAliases) {
            if (a.canonical == m) aliases.emplace_back(a.written);
        }
        out << "### " << m << "\n\n";
        if (!aliases.empty()) {
            out << "Also `use`d as";
            for (std::size_t i = 0; i < aliases.size(); ++i) out << (i ? ", " : " ") << '`' << aliases[i] << '`';
            out << ".\n\n";
        }
        auto members = ZevoStd::module_member_signatures(m);
        if (members.empty()) {
            out << "No member signatures are catalogued.\n\n";
            continue;
        }
        out << "| member | signature | builtin | what it does |\n|---|---|---|---|\n";
        for (const auto& member : members) {
            std::string flat = zevo::vm::module_builtin_name(m, member.first);
            std::string what;
            if (auto it = rows.find(flat); it != rows.end()) what = it->second.description;
            bool registered = !flat.empty() && names.count(flat) != 0;
            out << "| " << code(member.first) << " | " << code(member.second) << " | "
                << (registered ? code(flat) : std::string("(none)")) << " | " << cell(what) << " |\n";
        }
        out << '\n';
    }

    std::size_t undocumented = 0;
    for (const std::string& n : names) undocumented += rows.count(n) ? 0 : 1;
    out << "## Builtin functions\n\n"
        << names.size() << " functions, sorted by name. " << undocumented
        << " have no catalogue row yet: they show the call form of a module member\n"
           "that calls them, or `(...)`, and no description.\n\n"
        << "| name | signature | what it does |\n|---|---|---|\n";
    for (const std::string& n : names) {
        auto it = rows.find(n);
        if (it == rows.end()) {
            auto form = member_forms.find(n);
            out << "| " << code(n) << " | " << code(form != member_forms.end() ? form->second : n + "(...)")
                << " |  |\n";
        } else {
            out << "| " << code(n) << " | " << code(it->second.label) << " | " << cell(it->second.description)
                << " |\n";
        }
    }
    return out.str();
}

}  // namespace

namespace {

std::string read_file(const char* path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ok = in.is_open() && !in.bad();
    return text;
}

// --methods [--check] FILE: the reference page's method tables.
int methods(const char* path, bool check) {
    bool ok = false;
    const std::string current = read_file(path, ok);
    const std::string wanted = ok ? zevo_builtin_index::with_method_tables(current) : "";
    if (wanted.empty()) {
        std::cerr << path << " has no method table markers.\n";
        return 1;
    }
    if (check) {
        if (current == wanted) return 0;
        std::cerr << path << "'s method tables are not what the method rows give.\n"
                  << "Regenerate them from the source folder with:\n"
                  << "    build/test/bin/zevo_builtin_index --methods docs/reference.md\n";
        return 1;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << wanted;
    return out.good() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string_view(argv[1]) == "--methods") {
        const bool check = argc == 4 && std::string_view(argv[2]) == "--check";
        if (argc == 3 || check) return methods(argv[argc - 1], check);
    }
    const std::string text = generate();
    if (argc == 1) {
        std::cout << text;
        return std::cout.good() ? 0 : 1;
    }
    if (argc == 3 && std::string_view(argv[1]) == "--check") {
        bool ok = false;
        const std::string current = read_file(argv[2], ok);
        if (!ok || current != text) {
            std::cerr << argv[2] << " is not what the signature catalogue gives.\n"
                      << "Regenerate it from the source folder with:\n"
                      << "    build/test/bin/zevo_builtin_index > docs/builtins.md\n";
            return 1;
        }
        return 0;
    }
    std::cerr << "usage: zevo_builtin_index [--check FILE] | --methods [--check] FILE\n";
    return 2;
}
