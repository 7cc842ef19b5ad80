/*
 * Creates a new project folder from a template. Options and the name are read first, then the
 * template's layout function supplies the folders, texts and report paths, and the files are
 * written before the optional report and the closing line. A step that ends the command hands its
 * status straight back to the caller.
 */
#include "docs/templates/template_project.h"

#include "core/console_lines.h"
#include "core/host_text.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

std::string fill_template_name(std::string_view text, std::string_view name) {
    constexpr std::string_view kMark = "{{name}}";
    std::string out;
    out.reserve(text.size() + 4 * name.size());
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(kMark, from);
        if (at == std::string_view::npos) {
            out.append(text.substr(from));
            return out;
        }
        out.append(text.substr(from, at - from)).append(name);
        // The search resumes behind the mark in the input, so a name that itself contains the mark
        // is not expanded again.
        from = at + kMark.size();
    }
}

int run_project_template(const Args& args, const ProjectTemplate& tmpl) {
    TemplateOptions opt;
    if (const int status = read_template_options(args, tmpl.command, opt); status >= 0) return status;
    std::string name;
    if (const int status = new_project_name(opt, tmpl.missing_name, name); status >= 0) return status;
    const fs::path root(name);
    ProjectLayout layout = tmpl.layout(name, root);
    for (const fs::path& dir : layout.directories) fs::create_directories(root / dir);
    std::vector<ScaffoldFile> listed;
    listed.reserve(layout.files.size());
    // Keeps the order of layout.files, because write_order indexes both lists.
    for (const ProjectFile& f : layout.files) listed.push_back({root / f.path, f.kind});
    for (const std::size_t i : layout.write_order) {
        if (!write_template_file(listed[i].path, layout.files[i].text)) return 1;
    }
    if (!opt.report.empty()) {
        const bool written = write_scaffold_report(opt.report, tmpl.schema, name, root, layout.report_paths, listed);
        if (const int status = finish_scaffold_report(tmpl.command.word, opt.report, written); status != 0) return status;
    }
    ok(std::string(tmpl.created) + path_to_generic_utf8(root));
    return 0;
}

}  // namespace ZevoPkg
