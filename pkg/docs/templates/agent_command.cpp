// zevopkg agent <name>: a project folder holding an offline AI agent for
// the engine, its tool policy, knowledge documents and a test script.
#include <filesystem>
#include <string>

#include "core/commands.h"
#include "core/file_names.h"
#include "core/json_text.h"
#include "docs/templates/template_project.h"
#include "template_texts.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// For the name demo the main source is src/demo.zevo, while the test file has a fixed name. The
// name is escaped for the manifest because it lands inside JSON text; the readme takes it as it
// is.
ProjectLayout agent_layout(const std::string& name, const fs::path& root) {
    namespace T = TemplateText;
    const fs::path main = fs::path("src") / (name + ".zevo");
    const fs::path test = fs::path("tests") / "agent_test.zevo";
    ProjectLayout layout;
    layout.directories = {"src", "tests", "knowledge"};
    layout.files = {
        {kManifest, "manifest", fill_template_name(T::kAgentManifestJson, json_escape(name))},
        {"README.md", "readme", fill_template_name(T::kAgentReadmeMd, name)},
        {"zevo.tools.json", "tool_policy", std::string(T::kAgentToolPolicyJson)},
        {main, "main", std::string(T::kAgentMainZevo)},
        {test, "test", std::string(T::kAgentTestZevo)},
        {"knowledge/project.md", "knowledge", std::string(T::kAgentKnowledgeProjectMd)},
        {"knowledge/zevo.md", "knowledge", std::string(T::kAgentKnowledgeZevoMd)},
    };
    // These are positions in files above: manifest, readme, the two knowledge documents, tool
    // policy, main source, test. Inserting or moving an entry there shifts the numbers, so both
    // lists must change together.
    layout.write_order = {0, 1, 5, 6, 2, 3, 4};
    // Paths in files are relative to the project folder, but these are joined to root.
    layout.report_paths = {{"main", root / main},
                           {"test", root / test},
                           {"policy", root / "zevo.tools.json"},
                           {"knowledge_dir", root / "knowledge"}};
    return layout;
}

// The texts are matched by position, so two of them swapped would still compile.
constexpr ProjectTemplate kAgent{
    {"agent", "Usage: zevopkg agent <name> [--json report.json]", "agent accepts one project name and optional --json"},
    "agent requires a project name",
    "zevo.package.agent.v1",
    "created AI agent project ",
    agent_layout};

}  // namespace

int cmd_agent(const Args& args) { return run_project_template(args, kAgent); }

}  // namespace ZevoPkg
