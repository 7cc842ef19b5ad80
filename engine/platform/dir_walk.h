// Visiting every regular file below a folder, for the walking and globbing
// builtins: plain readdir with the kind the directory itself records, so
// large trees cost one system call per folder batch rather than one per
// entry.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

// Called with each regular file's path below the root ("sub/name.txt", '/'
// between the names as the OS gave them) and the length of its folder part
// (0 at the root, else up to and including the last '/'). A link counts by
// what it names; links to folders are neither visited nor entered.
using ZevoFileVisit = void (*)(void* context, std::string_view relative, std::size_t folder_length);

// Walks root depth first, in no particular order. Folders that may not be
// read are skipped, the root included (which then yields nothing); any other
// failure below the root ends the walk quietly after what it visited. Only a
// root that cannot be opened for another reason (missing, not a folder) is
// an error, returned before anything is visited.
std::error_code zevo_walk_regular_files(const std::string& root, ZevoFileVisit visit, void* context);

template <class Visit>
std::error_code zevo_walk_regular_files(const std::string& root, Visit& visit) {
    return zevo_walk_regular_files(
        root,
        [](void* context, std::string_view relative, std::size_t folder_length) {
            (*static_cast<Visit*>(context))(relative, folder_length);
        },
        &visit);
}
