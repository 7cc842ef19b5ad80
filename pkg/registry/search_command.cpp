// zevopkg search [query] [--json]: index records whose name holds the query
// and, for a non-empty query, the built-in modules and members that hold it.
#include <iostream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/json_text.h"
#include "core/text.h"
#include "docs/builtin_modules.h"
#include "registry/registry_index.h"

namespace ZevoPkg {

namespace {

// One hit among the built-in modules, in the form both output styles read. A module and its
// members share this type and differ in the type field.
struct StdlibSearchEntry {
    std::string type;
    std::string module;
    std::string name;
    std::string signature;
    std::string source;
    // 0 means that no line is known: the JSON then gives null and the text output leaves the
    // number out.
    std::int32_t line = 0;
};

// Lowers the text but not the query, so the caller must pass a lowered one: "Http" could never be
// found. An empty query is held by any text.
bool holds(const std::string& text, const std::string& lowered_query) {
    return lowercase_copy(text).find(lowered_query) != std::string::npos;
}

// Lists each module before its own members, in the order of kBuiltinStdlibModules.
std::vector<StdlibSearchEntry> matching_stdlib_entries(const std::string& lowered) {
    std::vector<StdlibSearchEntry> found;
    const auto consider = [&](StdlibSearchEntry e) {
        // The fields are searched as one joined string, so a query with a space can match across
        // two of them: a module named math gives "math math use math builtin:math", which holds
        // "math use". As the module name is part of every member's text, a query found in that
        // name brings in all its members. The type is not searched.
        if (holds(e.module + " " + e.name + " " + e.signature + " " + e.source, lowered)) found.push_back(std::move(e));
    };
    for (std::string_view module_view : kBuiltinStdlibModules) {
        const std::string module(module_view);
        consider({"module", module, module, "use " + module, "builtin:" + module, 0});
        for (PackageInfoSymbol& s : builtin_stdlib_module_symbols(module))
            consider({std::move(s.kind), module, module + "." + s.name, std::move(s.signature), std::move(s.source), s.line});
    }
    return found;
}

// `"key": value` members, a comma after all but the last.
std::string member_lines(const std::vector<std::pair<std::string, std::string>>& members, const std::string& indent) {
    // Only the keys are quoted here. Each value must arrive as finished JSON text, so a string has
    // to go through json_quote first, while numbers, true, null and whole arrays are passed as
    // they are.
    std::string out;
    for (std::size_t i = 0; i < members.size(); ++i)
        out += indent + json_quote(members[i].first) + ": " + members[i].second + (i + 1 < members.size() ? ",\n" : "\n");
    return out;
}

// An array of objects as the search document lays it out; "[]" when empty.
std::string object_array(const std::vector<std::vector<std::pair<std::string, std::string>>>& objects) {
    // The indents are fixed for an array that is itself a member of the top-level object.
    if (objects.empty()) return "[]";
    std::string out = "[";
    for (std::size_t i = 0; i < objects.size(); ++i)
        out += std::string(i ? "," : "") + "\n    {\n" + member_lines(objects[i], "      ") + "    }";
    return out + "\n  ]";
}

// Builds from the inside out: fields become value text, objects become arrays, and the arrays are
// then plain values of the outermost member list.
std::string search_json(const std::string& query, const std::vector<RegistryPackage>& packages,
                        const std::vector<StdlibSearchEntry>& stdlib) {
    std::vector<std::vector<std::pair<std::string, std::string>>> package_objects, stdlib_objects;
    for (const RegistryPackage& p : packages) {
        package_objects.push_back({{"name", json_quote(p.name)},
                                   {"version", json_quote(p.version)},
                                   {"owner", json_quote(p.owner)},
                                   {"yanked", p.yanked ? "true" : "false"},
                                   {"hash", json_quote(p.hash)},
                                   {"bundle", json_quote(p.bundle)}});
    }
    for (const StdlibSearchEntry& e : stdlib) {
        stdlib_objects.push_back({{"type", json_quote(e.type)},
                                  {"module", json_quote(e.module)},
                                  {"name", json_quote(e.name)},
                                  {"signature", json_quote(e.signature)},
                                  {"source", json_quote(e.source)},
                                  {"line", e.line > 0 ? std::to_string(e.line) : "null"}});
    }
    // The two counts are separate: "count" covers the registry packages alone.
    return "{\n" +
           member_lines({{"schema", json_quote("zevo.registry.search.v1")},
                         {"query", json_quote(query)},
                         {"count", std::to_string(packages.size())},
                         {"stdlib_count", std::to_string(stdlib.size())},
                         {"packages", object_array(package_objects)},
                         {"stdlib", object_array(stdlib_objects)}},
                        "  ") +
           "}\n";
}

void print_search_text(const std::string& query, const std::vector<RegistryPackage>& packages,
                       const std::vector<StdlibSearchEntry>& stdlib) {
    for (const RegistryPackage& p : packages) {
        std::cout << p.name << "@" << p.version;
        if (!p.owner.empty()) std::cout << " owner=" << p.owner;
        if (p.yanked) std::cout << " [yanked]";
        // Shortened for reading; the JSON output has the whole hash. A hash under 12 characters is
        // printed in full.
        if (!p.hash.empty()) std::cout << " hash=" << p.hash.substr(0, 12);
        std::cout << '\n';
    }
    // Without built-in hits the function ends here, and the message for no match appears only if
    // there were no packages either.
    if (stdlib.empty()) {
        if (packages.empty()) {
            std::cout << "No registry packages matched";
            if (!query.empty()) std::cout << " '" << query << "'";
            std::cout << '\n';
        }
        return;
    }
    if (!packages.empty()) std::cout << '\n';
    std::cout << "Standard library\n";
    for (const StdlibSearchEntry& e : stdlib) {
        std::cout << "  " << e.name << "  " << e.type;
        if (!e.signature.empty()) std::cout << "  " << e.signature;
        std::cout << "  (" << e.source;
        if (e.line > 0) std::cout << ":" << e.line;
        std::cout << ")\n";
    }
}

}  // namespace

// Reads the options, loads the index, collects both kinds of hits and prints them in one of two
// styles. Finding nothing is still a success with status 0.
int cmd_search(const Args& args) {
    std::string query;
    bool have_query = false, json = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--help" || a == "-h") {
            std::cout << "Usage: zevopkg search [query] [--json]\n";
            // Arguments are handled from left to right, so help wins only over what follows it: "a
            // b --help" already fails at b.
            return 0;
        } else if (have_query || a.rfind("-", 0) == 0) {
            err("search accepts one optional query and optional --json");
            return 1;
        } else {
            query = a;
            have_query = true;
        }
    }
    const std::string index = registry_index_text();
    // This ends the command before the built-in modules are searched, so they too cannot be found
    // without an index.
    if (index.empty()) {
        err("registry index not found; set ZEVO_REGISTRY or ZEVO_REGISTRY_URL");
        return 1;
    }
    const std::string lowered = lowercase_copy(query);
    std::vector<RegistryPackage> packages;
    for (RegistryPackage& p : parse_registry_packages(index)) {
        // Packages are matched by name alone, not by owner or hash. An empty query lists them all,
        // yet skips the built-in modules below, whose entries would otherwise all match.
        if (lowered.empty() || holds(p.name, lowered)) packages.push_back(std::move(p));
    }
    const std::vector<StdlibSearchEntry> stdlib = lowered.empty() ? std::vector<StdlibSearchEntry>{}
                                                                   : matching_stdlib_entries(lowered);
    if (json) {
        std::cout << search_json(query, packages, stdlib);
    } else {
        print_search_text(query, packages, stdlib);
    }
    return 0;
}

}  // namespace ZevoPkg
