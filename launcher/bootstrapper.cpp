#include "bootstrapper.h"

#include "version-choice.h"

#include <platform/durable-files.h>
#include <platform/processes.h>
#include <platform/program-names.h>
#include <platform/record-files.h>
#include <platform/remove-tree.h>
#include <platform/stop-points.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace bootstrap {

namespace {

const char *const kPinFile = "version.txt";
// A version directory on its way out is renamed to this: no version name any more.
const char *const kRemovingSuffix = ".removing";
constexpr std::chrono::seconds kRestartPause{2};
// A kestrun that asked for a restart may take longer than the pause to close (telemetry and
// log shutdown). Started while it still holds its single-instance lock, the new one would
// hand itself over to the closing one and end, leaving nothing running; so the start waits
// a little longer for it, but never for good.
constexpr std::chrono::seconds kRestartWaitLimit{10};
constexpr std::chrono::milliseconds kRestartPollInterval{100};
constexpr std::chrono::milliseconds kProcessPollInterval{1000};
// How long a started kestrun has to show its window and confirm; one that has not by then
// is ended and the next version is tried.
constexpr std::chrono::seconds kConfirmWaitLimit{60};
// A valid pin is a few dozen bytes; a larger file is read no further than this.
constexpr std::size_t kPinReadLimit = 256;

struct Pin
{
    std::optional<std::string> content;  // what a readable pin holds
    bool present = false;                // something that is no directory stands there
};

// The pin file: its content when it is a small regular file. A FIFO would block every
// start and a link leads elsewhere: neither is read, and like a pin too large or naming
// nothing, it is removed once a version has confirmed.
Pin readPin(const std::string &rootDir)
{
    const std::string path = rootDir + '/' + kPinFile;
    Pin pin;
    std::string content;
    const platform::RecordRead read = platform::readRecordFile(path, kPinReadLimit, &content);
    struct stat st {};
    pin.present = ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    if (read == platform::RecordRead::Ok)
        pin.content = content;
    else if (read != platform::RecordRead::Missing)
        std::fprintf(stderr, "launcher: pin file ignored (not a small regular file): %s\n", path.c_str());
    return pin;
}

bool isRealDirectory(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names of the version directories in the order the listing gives them. Links are no
// candidates (and are never removed): the root holds real directories only.
std::vector<std::string> versionDirectories(const std::string &rootDir)
{
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(rootDir, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        const std::string name = it->path().filename().string();
        if (!statusError && fs::is_directory(status) && launcherversion::isVersionName(name))
            names.push_back(name);
    }
    if (error)
        std::fprintf(stderr, "launcher: cannot list %s: %s\n", rootDir.c_str(), error.message().c_str());
    return names;
}

// Directories a cut-short removal left: "<version>.removing".
std::vector<std::string> unfinishedRemovals(const std::string &rootDir)
{
    std::vector<std::string> names;
    const std::string suffix = kRemovingSuffix;
    std::error_code error;
    fs::directory_iterator it(rootDir, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::error_code statusError;
        if (fs::is_directory(it->symlink_status(statusError)) && !statusError
            && launcherversion::isVersionName(name.substr(0, name.size() - suffix.size())))
            names.push_back(name);
    }
    return names;
}

std::string programPath(const std::string &rootDir, const std::string &version)
{
    return rootDir + '/' + version + '/' + platform::programFileName("kestrun.exe");
}

// Whether the version directory holds a kestrun (a regular file, not a link): only such a
// directory is the launcher's own.
bool holdsProgram(const std::string &rootDir, const std::string &version)
{
    struct stat st {};
    return ::lstat(programPath(rootDir, version).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A test or demo run may point kestrun at its program directory through the environment;
// the started kestrun sits in the chosen version directory, so the override follows it.
void pointAppDirOverrideAt(const std::string &dir)
{
    if (std::getenv("KESTRUN_APP_DIR"))
        ::setenv("KESTRUN_APP_DIR", dir.c_str(), 1);
}

std::string startedMarkPath(const std::string &rootDir, const std::string &version)
{
    return rootDir + '/' + version + '/' + launcherversion::kStartedMark;
}

bool hasStartedMark(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

enum class StartOutcome {
    Declined,     // the user declined the elevation: nothing else is tried
    NotStarted,   // the program could not be started
    Confirmed,    // it runs and said so
    Ended,        // it ended without saying so
    Unconfirmed,  // it still ran when the wait was over, without saying so (it was ended)
};

// Waits until the started kestrun confirms that it runs, or ends without confirming, or the
// wait's limit passes while it still runs.
StartOutcome waitForConfirmation(const std::string &markPath, int pid)
{
    const auto limit = std::chrono::steady_clock::now() + kConfirmWaitLimit;
    for (;;) {
        if (hasStartedMark(markPath))
            return StartOutcome::Confirmed;
        if (pid > 0 && !platform::processExists(pid))
            return hasStartedMark(markPath) ? StartOutcome::Confirmed : StartOutcome::Ended;
        if (std::chrono::steady_clock::now() >= limit)
            return StartOutcome::Unconfirmed;
        std::this_thread::sleep_for(kRestartPollInterval);
    }
}

// Starts the version's kestrun and waits for its confirmation. The mark of an earlier start
// is removed first (unlink removes a link itself, never what it points at).
StartOutcome startVersion(const std::string &rootDir, const std::string &version, const std::vector<std::string> &arguments,
                          bool lastCandidate)
{
    const std::string mark = startedMarkPath(rootDir, version);
    ::unlink(mark.c_str());
    pointAppDirOverrideAt(rootDir + '/' + version);
    ::setenv(launcherversion::kStartConfirmVariable, "1", 1);
    int pid = 0;
    int error = 0;
    const std::string program = programPath(rootDir, version);
    const bool started = platform::shellExecute("runas", program, arguments, std::string(), &pid, &error);
    ::unsetenv(launcherversion::kStartConfirmVariable);
    if (!started) {
        std::fprintf(stderr, "launcher: cannot start %s: %s\n", program.c_str(), std::strerror(error));
        return error == ECANCELED ? StartOutcome::Declined : StartOutcome::NotStarted;
    }
    StartOutcome outcome = waitForConfirmation(mark, pid);
    if (outcome == StartOutcome::Unconfirmed) {
        if (lastCandidate) {
            // No other version could take its place: a slow start is better than none.
            std::fprintf(stderr, "launcher: %s did not confirm its start in %lld s; it keeps running\n",
                         version.c_str(), static_cast<long long>(kConfirmWaitLimit.count()));
        } else {
            // Left running, it would hold the single-instance lock that the next version needs.
            std::fprintf(stderr, "launcher: %s did not confirm its start in %lld s; ending it\n", version.c_str(),
                         static_cast<long long>(kConfirmWaitLimit.count()));
            platform::killProcessTree(pid);
        }
    }
    ::unlink(mark.c_str());
    return outcome;
}

bool anyLauncherRunning(const std::string &rootDir, const std::vector<std::string> &versionDirs)
{
    for (const std::string &name : versionDirs) {
        if (isProcessRunning(programPath(rootDir, name)))
            return true;
    }
    return false;
}

void waitForRestartingLauncher(const std::string &rootDir, const std::vector<std::string> &versionDirs)
{
    std::this_thread::sleep_for(kRestartPause);
    const auto limit = std::chrono::steady_clock::now() + kRestartWaitLimit;
    while (anyLauncherRunning(rootDir, versionDirs) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(kRestartPollInterval);
}

// Removes a directory that is out of the way under its "<version>.removing" name.
void removeRenamed(const std::string &rootDir, const std::string &name)
{
    platform::stopPoint("bootstrapper-removing");
    int error = 0;
    if (!platform::removeDirectoryTree(rootDir + '/' + name, &error))
        std::fprintf(stderr, "launcher: cannot remove all of %s: %s\n", name.c_str(), std::strerror(error));
}

// After a confirmed start: the pin goes, and so do the other version directories that are
// the launcher's own, and what an earlier removal left.
void removeOtherVersions(const std::string &rootDir, const std::string &started, const std::vector<std::string> &versionDirs,
                         bool pinPresent)
{
    if (pinPresent && ::unlink((rootDir + '/' + kPinFile).c_str()) != 0 && errno != ENOENT)
        std::fprintf(stderr, "launcher: cannot remove %s: %s\n", kPinFile, std::strerror(errno));
    // Out of the way of the directories about to go.
    if (::chdir(rootDir.c_str()) != 0)
        std::fprintf(stderr, "launcher: cannot enter %s: %s\n", rootDir.c_str(), std::strerror(errno));
    for (const std::string &name : unfinishedRemovals(rootDir))
        removeRenamed(rootDir, name);
    for (const std::string &name : versionDirs) {
        if (name == started || !isRealDirectory(rootDir + '/' + name))
            continue;  // gone meanwhile: the update that brought it was undone
        if (!holdsProgram(rootDir, name)) {
            std::fprintf(stderr, "launcher: %s holds no kestrun: not the launcher's, left alone\n", name.c_str());
            continue;
        }
        waitWhileRunning(programPath(rootDir, name));
        const std::string renamed = name + kRemovingSuffix;
        if (isRealDirectory(rootDir + '/' + renamed))
            removeRenamed(rootDir, renamed);
        int error = 0;
        if (!platform::renameEntry(rootDir + '/' + name, rootDir + '/' + renamed, false, &error)) {
            std::fprintf(stderr, "launcher: cannot move %s out of the way: %s\n", name.c_str(), std::strerror(error));
            continue;
        }
        platform::syncDirectory(rootDir);
        removeRenamed(rootDir, renamed);
    }
    platform::syncDirectory(rootDir);
}

} // namespace

bool isProcessRunning(const std::string &path)
{
    std::vector<platform::ProcessEntry> processes;
    if (!platform::listProcesses(&processes))
        return false;
    for (const platform::ProcessEntry &process : processes) {
        if (process.imagePath == path)
            return true;
    }
    return false;
}

void waitWhileRunning(const std::string &path)
{
    while (isProcessRunning(path))
        std::this_thread::sleep_for(kProcessPollInterval);
}

int run(const std::string &rootDir, const std::vector<std::string> &arguments)
{
    const std::vector<std::string> versionDirs = versionDirectories(rootDir);
    const Pin pin = readPin(rootDir);
    const Choice choice = chooseVersion(versionDirs, pin.content);
    const Arguments command = parseArguments(arguments);
    if (choice.pinRefused || (pin.present && !pin.content))
        std::fprintf(stderr, "launcher: %s names no version directory of %s; it goes once a version runs\n", kPinFile,
                     rootDir.c_str());
    if (choice.order.empty()) {
        std::fprintf(stderr, "launcher: %s holds no version directory\n", rootDir.c_str());
        return StartFailed;
    }

    if (command.restart)
        waitForRestartingLauncher(rootDir, versionDirs);

    for (auto it = choice.order.cbegin(); it != choice.order.cend(); ++it) {
        const std::string &version = *it;
        if (!holdsProgram(rootDir, version)) {
            std::fprintf(stderr, "launcher: %s holds no kestrun; trying the next version\n", version.c_str());
            continue;
        }
        const bool lastCandidate = std::none_of(std::next(it), choice.order.cend(), [&rootDir](const std::string &next) {
            return holdsProgram(rootDir, next);
        });
        switch (startVersion(rootDir, version, command.passedOn, lastCandidate)) {
        case StartOutcome::Declined:
            return StartFailed;  // nothing changes on disk, so the next run chooses the same
        case StartOutcome::Confirmed:
            try {
                removeOtherVersions(rootDir, version, versionDirs, pin.present);
            } catch (const std::exception &exception) {
                // The start succeeded; what the clean-up leaves is removed by a later run.
                std::fprintf(stderr, "launcher: clean-up stopped: %s\n", exception.what());
            }
            return Started;
        case StartOutcome::Ended:
            // A kestrun that finds one of the root already running hands the start over to
            // it and ends: that is no failure of this version, and nothing is removed.
            if (anyLauncherRunning(rootDir, versionDirs)) {
                std::fprintf(stderr, "launcher: %s handed the start over to the running launcher\n", version.c_str());
                return Started;
            }
            std::fprintf(stderr, "launcher: %s ended before it confirmed its start; trying the next version\n",
                         version.c_str());
            break;
        case StartOutcome::Unconfirmed:
            if (lastCandidate) {
                std::fprintf(stderr, "launcher: %s runs unconfirmed; nothing is removed\n", version.c_str());
                return Started;
            }
            std::fprintf(stderr, "launcher: trying the next version after %s\n", version.c_str());
            break;
        case StartOutcome::NotStarted:
            std::fprintf(stderr, "launcher: trying the next version after %s\n", version.c_str());
            break;
        }
    }
    std::fprintf(stderr, "launcher: no version of %s started and confirmed; nothing is removed\n", rootDir.c_str());
    return StartFailed;
}

} // namespace bootstrap
