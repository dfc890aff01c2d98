#pragma once

// The bootstrapper's decisions, free of any file or process: which names are versions, in
// which order the version directories are tried, what a pin names, and what becomes of the
// command line.

#include <platform/version-order.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bootstrap {

struct Choice
{
    // The version directories to try, the first that runs and confirms wins: the pinned one
    // first, then the others newest first (the earlier name among equal versions).
    std::vector<std::string> order;
    bool pinned = false;      // order starts with the version the pin names
    bool pinRefused = false;  // a pin was there but names no version directory of the list
};

// The version a pin's content names: the content without the white space around it, when
// that is a version name; nullopt otherwise.
std::optional<std::string> pinnedVersion(std::string_view content);

// The order from the names of the root's real version directories (in the order the
// directory listing gave them; launcherversion::isVersionName decides what is a version)
// and the content of the pin file (nullopt when there is none).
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
