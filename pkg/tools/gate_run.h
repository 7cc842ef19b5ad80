#pragma once
// One run of the ci or release pipeline: its package, its stage list and
// the stages both pipelines share. Nothing outlives the run.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/gate_pipeline.h"
#include "trust/fetched_package.h"

namespace ZevoPkg {

class GateRun {
public:
    GateRun(std::string word, std::string schema, std::filesystem::path report, bool dry_run)
        : word_(std::move(word)), schema_(std::move(schema)), report_(std::move(report)), dry_run_(dry_run) {}

    // Finds the root and reads the manifest, then prints the banner; false
    // (nothing printed) after recording the failed manifest stage.
    bool start(const std::string& path_text, const std::string& banner);

    const std::filesystem::path& root() const { return root_; }
    // Where the run writes its documentation and reports: the root, or for
    // a dry run a private folder removed with the run, so that a dry run
    // leaves the package byte for byte as it was.
    const std::filesystem::path& output_root() const { return output_root_; }
    std::string root_text() const;
    std::string package_id() const { return name_ + "@" + version_; }

    // Records the outcome of a stage's worker: "pass" with `message` and
    // the OK line `ok_line` (none when empty), else "fail" with `failure`.
    // Returns whether the run goes on.
    bool stage(const std::string& name, bool passed, const std::string& message, const std::string& ok_line,
               const std::string& failure);
    void skip(const std::string& name, const std::string& message);

    // A documentation stage: writes <output root>/docs with the reports given
    // (empty: none) and names the index page in its lines.
    bool docs(const std::string& name, const std::string& message, const std::string& ok_line,
              const std::string& failure, const std::filesystem::path& quality = {},
              const std::filesystem::path& audit = {}, const std::filesystem::path& test = {});

    // The stages both pipelines share, under the run's word.
    bool docs_generated();          // docs
    bool source_checks();           // format, check, lint
    bool bench_and_docs_refresh();  // bench, docs_refresh

    // After the completion line, or once a stage failed.
    int finish();

private:
    std::string word_, schema_;
    std::filesystem::path report_;
    bool dry_run_;
    std::filesystem::path root_, output_root_;
    std::unique_ptr<PrivateScratchFolder> dry_run_output_;
    std::string manifest_, name_, version_;
    std::vector<PackageGateStage> stages_;
    std::string failure_;
    bool failed_ = false;
};

}  // namespace ZevoPkg
