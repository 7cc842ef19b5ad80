#pragma once
// zevopkg ci and release: fixed runs of stages over one package, each
// calling another command's worker in this process. The first failing
// stage ends the run; the finish step writes the gate report and decides
// the exit status.

#include <filesystem>
#include <string>
#include <vector>

namespace ZevoPkg {

struct PackageGateStage {
    std::string name;
    std::string status;  // "pass", "fail" or "skip"
    std::string message;
};

void package_gate_stage(std::vector<PackageGateStage>& stages, const std::string& name, const std::string& status,
                        const std::string& message);

// What to do about a failed stage; `word` is "ci" or "release" (empty: ci).
std::string package_gate_action(const std::string& stage, const std::string& word);

// The gate report, byte for byte; `word` names the command in the actions.
std::string package_gate_report_text(const std::string& word, const std::string& schema,
                                     const std::filesystem::path& root, const std::string& name,
                                     const std::string& version, bool passed,
                                     const std::vector<PackageGateStage>& stages, bool dry_run);

// Writes the report when `report` is not empty, prints the verdict and
// gives 0 only for a passed run whose report (if asked for) was written.
int finish_package_gate_command(const std::string& word, const std::string& schema,
                                const std::filesystem::path& report, const std::filesystem::path& root,
                                const std::string& name, const std::string& version, bool passed,
                                const std::vector<PackageGateStage>& stages, const std::string& failure,
                                bool dry_run);

// An empty path text: the current folder; an empty report: none written.
int run_ci_command(const std::string& path_text, const std::filesystem::path& report);
int run_release_command(const std::string& path_text, const std::filesystem::path& report, bool dry_run);

}  // namespace ZevoPkg
