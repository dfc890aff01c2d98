#pragma once

// The bootstrapper's decisions, free of any file or process: which names are versions, how
// two versions compare, which version directory to start and which to remove afterwards,
// and what becomes of the command line.

#include <platform/version-order.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bootstrap {

struct Choice
{
    std::string version;               // the version directory to start; empty when there is none
    bool pinned = false;               // chosen by the pin
    bool pinRefused = false;           // a pin was there but names no version directory of the list
    std::vector<std::string> removals; // the other version directories, in list order
};

// Picks the version from the names of the root's real version directories (in the order
// the directory listing gave them; launcherversion::isVersionName decides what is a version)
// and the content of the pin file (nullopt when there is none). The pin wins when it names
// exactly one of those directories; otherwise the newest version does, the earlier name
// among equal ones (launcherversion::newestVersionIndex).
Choice chooseVersion(const std::vector<std::string> &versionDirs, const std::optional<std::string> &pinContent);

inline const char *const kRestartArgument = "--RestartLauncher";

struct Arguments
{
    bool restart = false;               // "--RestartLauncher" was given (any number of times)
    std::vector<std::string> passedOn;  // every other argument, unchanged and in order
};

// The command line without the program name.
Arguments parseArguments(const std::vector<std::string> &arguments);

} // namespace bootstrap
