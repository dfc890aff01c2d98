/*
 * Turns a directory listing, the pin's content and the record of trials into one order of versions
 * to try, and splits the command line. Everything works on values passed in and keeps no state
 * between calls. chooseVersion takes a valid pin out of the candidates first, then appends the
 * rest rank by rank, so a name listed once comes up once in the order.
 */
#include "version-choice.h"

#include <algorithm>
#include <initializer_list>

namespace bootstrap {

std::optional<std::string> pinnedVersion(std::string_view content)
{
    const char *const blanks = " \t\r\n\v\f";
    const std::size_t first = content.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return std::nullopt;
    // A non-blank character was found above, so the search from the end succeeds too and the
    // length is at least one.
    const std::string_view name = content.substr(first, content.find_last_not_of(blanks) - first + 1);
    if (!launcherversion::isVersionName(name))
        return std::nullopt;
    return std::string(name);
}

Trial afterFailedTrial(Trial before)
{
    // RetryDue also leads to PassedOver: None, a failure, a fallback start and a second failure
    // give FailedOnce, RetryDue, PassedOver.
    return before == Trial::None ? Trial::FailedOnce : Trial::PassedOver;
}

Choice chooseVersion(const std::vector<std::string> &versionDirs, const std::optional<std::string> &pinContent,
                     const Trials &trials)
{
    Choice choice;
    std::vector<std::string> versions;
    for (const std::string &name : versionDirs) {
        if (launcherversion::isVersionName(name))
            versions.push_back(name);
    }
    if (pinContent) {
        // A pin is honoured only for one of the listed directories, so never for a link, a
        // file or a directory that is gone. Names compare as text: "01.2.5" is another
        // directory than "1.2.5".
        const std::optional<std::string> pinned = pinnedVersion(*pinContent);
        const auto found = pinned ? std::find(versions.begin(), versions.end(), *pinned) : versions.end();
        if (found != versions.end()) {
            // Copied before the erase, which invalidates found; once erased, the pinned version is
            // not ranked again below, whatever its trials say.
            choice.order.push_back(*found);
            versions.erase(found);
            choice.pinned = true;
        }
        choice.pinRefused = !choice.pinned;
    }
    const auto trialOf = [&trials](const std::string &name) {
        const auto found = trials.find(name);
        return found == trials.end() ? Trial::None : found->second;
    };
    // Newest first within each rank: the versions in good standing, then those whose last
    // trial failed, then those passed over.
    for (const std::initializer_list<Trial> rank :
         {std::initializer_list<Trial>{Trial::None, Trial::RetryDue}, {Trial::FailedOnce}, {Trial::PassedOver}}) {
        std::vector<std::string> ranked;
        for (const std::string &name : versions) {
            if (std::find(rank.begin(), rank.end(), trialOf(name)) != rank.end())
                ranked.push_back(name);
        }
        while (const std::optional<std::size_t> newest = launcherversion::newestVersionIndex(ranked)) {
            const std::string &name = ranked[*newest];
            // With 1.3.0 at FailedOnce and 1.2.5 at None, the order is 1.2.5, 1.3.0 and 1.3.0 is
            // listed here. A failed version that heads the order has nothing to fall back to and
            // is not.
            if (trialOf(name) == Trial::FailedOnce && !choice.order.empty())
                choice.fallingBackFrom.push_back(name);
            // name refers into ranked, so it must be copied before the erase.
            choice.order.push_back(name);
            ranked.erase(ranked.begin() + std::ptrdiff_t(*newest));
        }
    }
    return choice;
}

Arguments parseArguments(const std::vector<std::string> &arguments)
{
    Arguments result;
    for (const std::string &argument : arguments) {
        if (argument == kRestartArgument)
            result.restart = true;
        else
            result.passedOn.push_back(argument);
    }
    return result;
}

} // namespace bootstrap
