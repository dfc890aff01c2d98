#pragma once

// The bootstrapper's decisions, free of any file or process: which names are versions, in
// which order the version directories are tried, what a pin names, and what becomes of the
// command line.

#include <platform/version-order.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bootstrap {

// What the player's record says of a version's trials (see bootstrapper.h): a trial fails
// when the version ends otherwise than normally within a minute of its confirmation.
enum class Trial : std::uint32_t {
    None = 0,        // no failed trial since its last good one
    FailedOnce = 1,  // its last trial failed: the next start falls back to another version
    RetryDue = 2,    // it failed once and a start fell back since: it is tried again
    PassedOver = 3,  // it failed at two of its starts in a row: the others come first
};
using Trials = std::map<std::string, Trial>;

// The record after a failed trial of a version that had `before`.
Trial afterFailedTrial(Trial before);

struct Choice
{
    // The version directories to try, the first that runs and confirms wins: the pinned one
    // first, then the others newest first (the earlier name among equal versions), those
    // whose last trial failed after them and those passed over last.
    std::vector<std::string> order;
    bool pinned = false;      // order starts with the version the pin names
    bool pinRefused = false;  // a pin was there but names no version directory of the list
    // Versions whose failed trial puts another before them at this start: once another
    // version has confirmed, they are due to be tried again.
    std::vector<std::string> fallingBackFrom;
};

// The version a pin's content names: the content without the white space around it, when
// that is a version name; nullopt otherwise.
std::optional<std::string> pinnedVersion(std::string_view content);

// The order from the names of the root's real version directories (in the order the
// directory listing gave them; launcherversion::isVersionName decides what is a version)
// and the content of the pin file (nullopt when there is none), and the record of trials.
Choice chooseVersion(const std::vector<std::string> &versionDirs, const std::optional<std::string> &pinContent,
                     const Trials &trials = Trials());

inline const char *const kRestartArgument = "--RestartLauncher";

struct Arguments
{
    bool restart = false;               // "--RestartLauncher" was given (any number of times)
    std::vector<std::string> passedOn;  // every other argument, unchanged and in order
};

// The command line without the program name.
Arguments parseArguments(const std::vector<std::string> &arguments);

} // namespace bootstrap
