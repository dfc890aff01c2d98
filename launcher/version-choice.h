#pragma once

// The bootstrapper's decisions, free of any file or process: which names are versions, how
// two versions compare, which version directory to start and which to remove afterwards,
// and what becomes of the command line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bootstrap {

// Three non-empty runs of ASCII digits separated by single dots, and nothing else: "1.2.5"
// is a version; "1.2", "1.2.5-beta", " 1.2.5", "1.2.5\n" and "1..5" are not.
bool isVersionString(std::string_view text);

// The numbers of a version text; nullopt when the text is not a version or one of its
// numbers does not fit a signed 32-bit integer.
std::optional<std::vector<int>> splitVersion(std::string_view text);

// Whether the current version stays chosen over the candidate: true unless the candidate is
// a version whose numbers all fit and which is numerically higher ("1.10.0" beats "1.9.9";
// "01.2.5" equals "1.2.5", so the current one stays).
bool versionNotOlder(const std::string &current, const std::string &candidate);

struct Choice
{
    std::string version = "0.0.0";     // the version directory to start
    bool pinned = false;               // chosen by a valid pin
    std::vector<std::string> removals; // the other version directories, in list order
};

// Picks the version from the version directories (names, in the order the directory listing
// gave them) and the content of the pin file (nullopt when there is none). A valid pin wins;
// otherwise the highest version does, the earlier name among equal ones.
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
