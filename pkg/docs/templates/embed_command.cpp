// zevopkg embed <name>: a project folder with a native C++ host that runs
// a script through the engine's embedding interface, and its build files.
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

// The script and the host have fixed paths, so the name does not reach any file path. It is filled
// into the manifest, readme, both PowerShell scripts and the CMake file, and escaped for the
// manifest alone, which is JSON.
ProjectLayout embed_layout(const std::string& name, const fs::path& root) {
    namespace T = TemplateText;
    ProjectLayout layout;
    layout.directories = {"host", "scripts"};
    layout.files = {
        {kManifest, "manifest", fill_template_name(T::kEmbedManifestJson, json_escape(name))},
        {"README.md", "readme", fill_template_name(T::kEmbedReadmeMd, name)},
        {"host/main.cpp", "host", std::string(T::kEmbedHostMainCpp)},
        {"scripts/tick.zevo", "script", std::string(T::kEmbedTickZevo)},
        {"build.ps1", "build_script", fill_template_name(T::kEmbedBuildPs1, name)},
        {"run.ps1", "run_script", fill_template_name(T::kEmbedRunPs1, name)},
        {"CMakeLists.txt", "cmake", fill_template_name(T::kEmbedCmakelistsTxt, name)},
    };
    // Positions in files above: manifest, script, host source, build script, run script, CMake
    // file, and the readme last. All seven entries appear once, so a new file needs its own number
    // here.
    layout.write_order = {0, 3, 2, 4, 5, 6, 1};
    // The manifest and the readme get no key of their own here.
    layout.report_paths = {{"host", root / "host/main.cpp"},
                           {"script", root / "scripts/tick.zevo"},
                           {"build_script", root / "build.ps1"},
                           {"run_script", root / "run.ps1"},
                           {"cmake", root / "CMakeLists.txt"}};
    return layout;
}

// embed_layout is handed over as a function, since the layout depends on a name and root known
// only at run time.
constexpr ProjectTemplate kEmbed{
    {"embed", "Usage: zevopkg embed <name> [--json report.json]", "embed accepts one project name and optional --json"},
    "embed requires a project name",
    "zevo.package.embed.v1",
    "created native embed host project ",
    embed_layout};

}  // namespace

int cmd_embed(const Args& args) { return run_project_template(args, kEmbed); }

}  // namespace ZevoPkg
