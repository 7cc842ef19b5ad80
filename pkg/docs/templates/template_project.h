#pragma once
// The flow the project templates (agent, embed) share: a name, a new
// project folder of fixed texts, an optional report and the closing line.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "docs/templates/scaffold.h"

namespace ZevoPkg {

struct ProjectFile {
    std::filesystem::path path;  // below the project root
    std::string kind;            // the report's word for it
    std::string text;
};

// What one template writes for a normalised name. `files` is in the
// report's order; `write_order` lists their indexes in the order written.
struct ProjectLayout {
    std::vector<std::filesystem::path> directories;  // created in order
    std::vector<ProjectFile> files;
    std::vector<std::size_t> write_order;
    std::vector<ScaffoldPath> report_paths;  // the keys after "root"
};

struct ProjectTemplate {
    TemplateCommand command;
    std::string_view missing_name;  // "agent requires a project name"
    std::string_view schema;        // of the report
    std::string_view created;       // the OK line before the root
    ProjectLayout (*layout)(const std::string& name, const std::filesystem::path& root);
};

// The text with every "{{name}}" replaced by `name`.
std::string fill_template_name(std::string_view text, std::string_view name);

// The whole command from its argument vector; the exit status. A file that
// cannot be written ends it with status 1; what was written stays.
int run_project_template(const Args& args, const ProjectTemplate& tmpl);

}  // namespace ZevoPkg
