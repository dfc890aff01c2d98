#include "version-choice.h"


namespace bootstrap {

Choice chooseVersion(const std::vector<std::string> &versionDirs, const std::optional<std::string> &pinContent)
{
    Choice choice;
    std::vector<std::string> versions;
    for (const std::string &name : versionDirs) {
        if (launcherversion::isVersionName(name))
            versions.push_back(name);
    }
    if (pinContent) {
        // A pin is honoured only for one of the listed directories, so never for a link, a
        // file or a directory that is gone.
        for (const std::string &name : versions) {
            if (name == *pinContent) {
                choice.version = name;
                choice.pinned = true;
                break;
            }
        }
        choice.pinRefused = !choice.pinned && !pinContent->empty();
    }
    if (!choice.pinned) {
        if (const std::optional<std::size_t> newest = launcherversion::newestVersionIndex(versions))
            choice.version = versions[*newest];
    }
    // Names compare as text: "01.2.5" is another directory than "1.2.5".
    for (const std::string &name : versions) {
        if (name != choice.version)
            choice.removals.push_back(name);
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
