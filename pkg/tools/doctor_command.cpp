// zevopkg doctor: the command line and the fixed order of the checks.
#include <iostream>
#include <string>
#include <system_error>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/host_text.h"
#include "core/whole_files.h"
#include "tools/doctor.h"
#include "tools/doctor_probes.h"
#include "tools/package_root.h"
#include "tools/source_options.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// An unreadable path counts as no folder: the error_code overload gives false where the plain one
// would throw out of the check.
bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// What a user of this system does to get the engine: the README's set-up.
constexpr const char* kLinuxBuild =
    "build ZevoFinal with the README's set-up (tools/setup, cmake --preset release, cmake --build --preset release)";

// The first candidate that exists gives the one row, so the order is the preference. The two bare
// names are relative and are tried in the current folder before the program's own: run from /work
// with the program in /opt/z/bin, the tries are /work/ZevoFinal, /work/ZevoEngine,
// /opt/z/bin/ZevoFinal, /opt/z/bin/ZevoEngine. Only existence is tested; the engine is not
// started.
void check_engine(DoctorReport& report, const fs::path& own_dir) {
    std::vector<fs::path> candidates = {"ZevoFinal", "ZevoEngine"};
    // An empty own_dir means the program's folder could not be told; joined to a name it would
    // only give the two relative names again.
    if (!own_dir.empty()) {
        candidates.push_back(own_dir / "ZevoFinal");
        candidates.push_back(own_dir / "ZevoEngine");
    }
    for (const fs::path& candidate : candidates) {
        if (doctor_path_present(candidate)) {
            doctor_ok(report, "engine: " + path_to_generic_utf8(candidate));
            return;
        }
    }
    doctor_error(report, std::string("Zevo engine not found; ") + kLinuxBuild +
                             " and run zevopkg from the folder it is built into (build/release/bin)");
}

// Judges `zevo` by PATH order, since the first match is what a shell would start. No match is
// information only, a first match that belongs to the engine is ok, and the two other outcomes are
// warnings, so nothing here can fail the doctor run.
void check_launcher(DoctorReport& report) {
    const std::vector<std::string> sources = doctor_command_sources("zevo");
    if (sources.empty()) {
        doctor_info(report, "zevo command not used on Linux: scripts run as `ZevoFinal app.zevo`");
        return;
    }
    const std::string& first = sources.front();
    if (doctor_source_looks_like_zevo_command(first)) {
        doctor_ok(report, "zevo command: " + first);
        return;
    }
    // The first source has already been turned down, so the search starts at 1. For the sources
    // /usr/bin/zevo and /opt/z/bin/zevo, with the engine only in /opt/z/bin, the second is
    // accepted and the warning names both: the one in the way and the one it hides.
    for (std::size_t i = 1; i < sources.size(); ++i) {
        if (doctor_source_looks_like_zevo_command(sources[i])) {
            doctor_warn(report, "zevo command shadowed: first PATH match is " + first +
                                    "; installed Zevo command also found at " + sources[i] +
                                    "; move the Zevo bin directory earlier in PATH or rename the conflicting launcher");
            return;
        }
    }
    doctor_warn(report, "zevo command points to a non-Zevo launcher: " + first +
                            "; reinstall Zevo or update PATH so `zevo` resolves to the Zevo bin directory");
}

// The two files are looked for relative to the current folder, not to the package root. A missing
// compiler is the only warning here.
void check_build_tools(DoctorReport& report) {
    if (doctor_path_present("build.bat"))
        doctor_ok(report, "Windows build script: build.bat");
    else
        doctor_info(report, "Windows build script (build.bat) not used on Linux");

    // The order decides which name is reported: with g++ and clang++ on PATH but no c++, the row
    // names g++.
    const std::string compiler = doctor_first_available_command({"c++", "g++", "clang++"});
    if (!compiler.empty()) {
        doctor_ok(report, "C++ compiler: " + compiler);
        doctor_ok(report, "native build command: cmake --build");
    } else {
        doctor_warn(report, "C++ compiler not found; install c++/g++/clang++ for native builds and embedding");
    }

    const std::string powershell = doctor_powershell_command();
    if (!powershell.empty())
        doctor_ok(report, "PowerShell runner: " + powershell);
    else
        doctor_info(report, "PowerShell runner not used on Linux");

    // Without the workflow file no row is added at all, unlike the checks above, which report
    // either way.
    if (doctor_path_present(".github/workflows/cross-platform-smoke.yml"))
        doctor_ok(report, "cross-platform CI workflow: .github/workflows/cross-platform-smoke.yml");
}

// For a program in /opt/z/bin the tries are stdlib in the current folder, /opt/z/bin/stdlib, then
// /opt/z/stdlib. A plain file of that name is passed over, and finding none is information only.
void check_stdlib(DoctorReport& report, const fs::path& own_dir) {
    std::vector<fs::path> candidates = {"stdlib"};
    if (!own_dir.empty()) {
        candidates.push_back(own_dir / "stdlib");
        candidates.push_back(own_dir.parent_path() / "stdlib");
    }
    for (const fs::path& candidate : candidates) {
        if (doctor_path_present(candidate) && is_folder(candidate)) {
            doctor_ok(report, "stdlib directory: " + path_to_generic_utf8(candidate));
            return;
        }
    }
    doctor_info(report, "stdlib directory not used on Linux: the runtime modules are built into ZevoFinal");
}

// Returns whether curl was found, which the registry block needs.
bool check_outside_programs(DoctorReport& report) {
    // Probed together first, then reported in row order.
    const bool curl = command_available("curl");
    const bool node = command_available("node");
    const bool openssl = command_available("openssl");
    if (curl)
        doctor_ok(report, "curl available for HTTP registry and HTTP helpers");
    else
        doctor_warn(report, "curl not found; HTTP registry install/publish/search will fail");
    if (node)
        doctor_ok(report, "node available for tools/zevo_registry_server.ps1 tokenized API");
    else
        doctor_warn(report, "node not found; use registry static mode or install Node for tokenized registry API");
    // Hashes and signatures are computed in process, so nothing is probed.
    doctor_ok(report, "built-in SHA-256 available for package hashes/signatures");
    if (openssl)
        doctor_ok(report, "openssl available for public-key package signatures");
    else
        doctor_warn(report,
                    "openssl not found; ZEVO_SIGNING_PRIVATE_KEY and ZEVO_SIGNING_PUBLIC_KEY signatures will fail");
    // The registry block relies on this answer instead of walking PATH for curl a second time.
    return curl;
}

void check_checkout_files(DoctorReport& report) {
    if (doctor_path_present("tools/zevo_test.ps1"))
        doctor_ok(report, "test runner: tools/zevo_test.ps1");
    else
        doctor_info(report, "tools/zevo_test.ps1 not used on Linux");
    if (doctor_path_present("tools/zevo_registry_server.ps1"))
        doctor_ok(report, "registry server helper: tools/zevo_registry_server.ps1");
    else
        doctor_info(report, "tools/zevo_registry_server.ps1 not used on Linux");
    if (doctor_path_present("zevo-vscode/package.json"))
        doctor_ok(report, "VS Code extension project: zevo-vscode");
    else
        doctor_info(report, "VS Code extension project (zevo-vscode) not used on Linux");
}

}  // namespace

// Rows are printed as they are found and stored in the same order, so moving a check moves its
// rows in both the console text and the JSON. The curl probe has to stay ahead of the registry
// check, which takes its result.
bool run_doctor_command(const std::string& path_text, const std::string& report_path) {
    std::cout << "Zevo doctor\n";
    DoctorReport report;
    const std::string cwd = path_to_generic_utf8(fs::current_path());
    const fs::path own_dir = current_executable_dir();
    doctor_ok(report, "cwd: " + cwd);
    doctor_ok(report, "platform: linux");
    check_engine(report, own_dir);
    check_launcher(report);
    check_build_tools(report);
    check_stdlib(report, own_dir);
    const bool curl = check_outside_programs(report);
    const fs::path root = doctor_package_root(path_text);
    doctor_check_package(report, root);
    doctor_check_registry(report, curl);
    check_checkout_files(report);

    std::cout << "doctor: " << report.ok_count << " ok, " << report.warning_count << " warnings, "
              << report.error_count << " errors\n";
    // Warnings and information rows leave the run a success; only an error finding fails it here.
    bool failed = report.error_count > 0;
    if (!report_path.empty()) {
        const fs::path out(report_path);
        // The totals are already printed and the JSON text is built before the write, so the
        // outcome goes through ok and err, not the doctor_ functions, and changes no count. A
        // failed write fails the command even when there was no error finding.
        if (try_write_all(out, doctor_report_json(cwd, path_to_generic_utf8(root), report))) {
            ok("doctor report written: " + path_to_generic_utf8(out));
        } else {
            err("failed to write doctor JSON report: " + path_to_generic_utf8(out));
            failed = true;
        }
    }
    return failed;
}

int cmd_doctor(const Args& args) {
    static constexpr SourceToolCommand kDoctor = {"Usage: zevopkg doctor [path] [--json report.json]",
                                                  "doctor --json requires an output path",
                                                  "doctor accepts at most one path"};
    bool unused = false;
    SourceToolOptions options;
    // A result of 0 or more is an exit code to return at once; a negative one means the checks
    // should run. The doctor has no switches of its own, so the switch list is empty and `unused`
    // only fills the parameter.
    const int early = read_source_tool_options(args, kDoctor, {}, unused, options);
    if (early >= 0) return early;
    return run_doctor_command(options.path, options.report) ? 1 : 0;
}

}  // namespace ZevoPkg
