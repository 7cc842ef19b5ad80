#pragma once
// The handlers the command table reaches. Each returns the exit status. Most
// take the whole argument vector (program, command word, then the command's
// own arguments from index 2); format, check, lint and audit take the
// process's own argc and argv.

#include <filesystem>
#include <string>
#include <vector>

namespace ZevoPkg {

using Args = std::vector<std::string>;

// Projects, documentation and C bindings.
int cmd_init(const Args& args);
int cmd_create(const Args& args);
int cmd_agent(const Args& args);
int cmd_embed(const Args& args);
int cmd_bind_c(const Args& args);
int cmd_docs(const Args& args);
int cmd_info(const Args& args);

// Versions, dependencies, the store and the lock file.
int cmd_version(const Args& args);
int cmd_install(const Args& args);
int cmd_outdated(const Args& args);
int cmd_update(const Args& args);
int cmd_verify(const Args& args);
// An empty target: the lock file when there is one, else the current folder.
int run_verify_command(const std::string& target, const std::filesystem::path& report);
int cmd_remove(const Args& args);
int cmd_restore(const Args& args);
int run_lock_command(const std::filesystem::path& report);  // empty: no report
int run_resolve_command(bool json);
int cmd_tree(bool json);
int run_why_command(const std::string& name, bool json);  // name already normalised
int run_list_command(bool json);

// The registry.
int cmd_publish(const Args& args);
int cmd_search(const Args& args);
int cmd_stats(const Args& args);
int cmd_analytics(const Args& args);
int cmd_registry_health(const Args& args);
int cmd_recover_token(const Args& args);
int cmd_owners(const Args& args);
int cmd_yanks(const Args& args);
int cmd_advisory(const Args& args);
int cmd_advisories(const Args& args);
int cmd_yank_common(const Args& args, bool unyank);
int cmd_report(const Args& args);
int cmd_reports(const Args& args);
int cmd_review_report(const Args& args);
int cmd_registry_index(const Args& args);
int cmd_verify_registry(const Args& args);

// Trust and audit.
int cmd_sign(const Args& args);
int cmd_sign_policy(const Args& args);
int cmd_verify_policy(const Args& args);
int cmd_trust_key(const Args& args);
int cmd_audit(int argc, char** argv);
int cmd_policy(const Args& args);
int cmd_tool_log(const Args& args);

// Source tools and the engine runners.
int cmd_doctor(const Args& args);
int cmd_clean(const Args& args);
int cmd_format(int argc, char** argv);
int cmd_check(int argc, char** argv);
int cmd_lint(int argc, char** argv);
int cmd_quality(const Args& args);
int cmd_ci(const Args& args);
int cmd_release(const Args& args);
int cmd_run(const Args& args);
int cmd_profile(const Args& args);
int cmd_bench(const Args& args);
int cmd_bench_dashboard(const Args& args);
int cmd_test(const Args& args);

}  // namespace ZevoPkg
