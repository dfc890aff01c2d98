#include "bootstrapper.h"

#include "version-choice.h"

#include <platform/processes.h>
#include <platform/program-names.h>
#include <platform/record-files.h>
#include <platform/remove-tree.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace bootstrap {

namespace {

const char *const kPinFile = "version.txt";
constexpr std::chrono::seconds kRestartPause{2};
// A kestrun that asked for a restart may take longer than the pause to close (telemetry and
// log shutdown). Started while it still holds its single-instance lock, the new one would
// hand itself over to the closing one and end, leaving nothing running; so the start waits
// a little longer for it, but never for good.
constexpr std::chrono::seconds kRestartWaitLimit{10};
constexpr std::chrono::milliseconds kRestartPollInterval{100};
constexpr std::chrono::milliseconds kProcessPollInterval{1000};
// How long a started kestrun has to confirm that it runs before the other version
// directories are kept for a later start to remove.
constexpr std::chrono::seconds kConfirmWaitLimit{60};
// A valid pin is a few dozen bytes; a larger file is read no further than this.
constexpr std::size_t kPinReadLimit = 256;

// The whole content of the pin file; nullopt when there is none, or when it is no regular
// file (a FIFO would block every start) or larger than any valid pin.
std::optional<std::string> readPin(const std::string &rootDir)
{
    const std::string path = rootDir + '/' + kPinFile;
    std::string content;
    const platform::RecordRead read = platform::readRecordFile(path, kPinReadLimit, &content);
    if (read == platform::RecordRead::Ok)
        return content;
    if (read != platform::RecordRead::Missing)
        std::fprintf(stderr, "launcher: pin file ignored (not a small regular file): %s\n", path.c_str());
    return std::nullopt;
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

std::string programPath(const std::string &rootDir, const std::string &version)
{
    return rootDir + '/' + version + '/' + platform::programFileName("kestrun.exe");
}

// A test or demo run may point kestrun at its program directory through the environment;
// the started kestrun sits in the chosen version directory, so the override follows it.
void pointAppDirOverrideAt(const std::string &dir)
{
    if (std::getenv("KESTRUN_APP_DIR"))
        ::setenv("KESTRUN_APP_DIR", dir.c_str(), 1);
}

bool startProgram(const std::string &program, const std::vector<std::string> &arguments, int *pid)
{
    int error = 0;
    if (platform::shellExecute("runas", program, arguments, std::string(), pid, &error))
        return true;
    std::fprintf(stderr, "launcher: cannot start %s: %s\n", program.c_str(), std::strerror(error));
    return false;
}

std::string startedMarkPath(const std::string &rootDir, const std::string &version)
{
    return rootDir + '/' + version + '/' + launcherversion::kStartedMark;
}

bool hasStartedMark(const std::string &path)
{
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(path, error));
}

enum class StartOutcome {
    NotStarted,   // the program could not be started
    Confirmed,    // it runs and said so
    Ended,        // it ended without saying so
    Unconfirmed,  // it still runs after the wait, without saying so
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
StartOutcome startVersion(const std::string &rootDir, const std::string &version, const std::vector<std::string> &arguments)
{
    const std::string mark = startedMarkPath(rootDir, version);
    ::unlink(mark.c_str());
    pointAppDirOverrideAt(rootDir + '/' + version);
    ::setenv(launcherversion::kStartConfirmVariable, "1", 1);
    int pid = 0;
    const bool started = startProgram(programPath(rootDir, version), arguments, &pid);
    ::unsetenv(launcherversion::kStartConfirmVariable);
    if (!started)
        return StartOutcome::NotStarted;
    const StartOutcome outcome = waitForConfirmation(mark, pid);
    ::unlink(mark.c_str());
    return outcome;
}

void removeOtherVersions(const std::string &rootDir, const Choice &choice)
{
    if (choice.pinned && ::unlink((rootDir + '/' + kPinFile).c_str()) != 0)
        std::fprintf(stderr, "launcher: cannot remove %s: %s\n", kPinFile, std::strerror(errno));
    for (const std::string &name : choice.removals) {
        // Out of the way of the directory about to go.
        if (::chdir(rootDir.c_str()) != 0)
            std::fprintf(stderr, "launcher: cannot enter %s: %s\n", rootDir.c_str(), std::strerror(errno));
        waitWhileRunning(programPath(rootDir, name));
        int error = 0;
        if (!platform::removeDirectoryTree(rootDir + '/' + name, &error))
            std::fprintf(stderr, "launcher: cannot remove all of %s: %s\n", name.c_str(), std::strerror(error));
    }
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
    const Choice choice = chooseVersion(versionDirs, readPin(rootDir));
    const Arguments command = parseArguments(arguments);
    if (choice.pinRefused)
        std::fprintf(stderr, "launcher: %s names no version directory of %s; starting %s\n", kPinFile,
                     rootDir.c_str(), choice.version.empty() ? "nothing" : choice.version.c_str());
    if (choice.version.empty()) {
        std::fprintf(stderr, "launcher: %s holds no version directory\n", rootDir.c_str());
        return StartFailed;
    }

    if (command.restart)
        waitForRestartingLauncher(rootDir, versionDirs);

    Choice started = choice;
    StartOutcome outcome = startVersion(rootDir, started.version, command.passedOn);
    if (outcome == StartOutcome::Ended && !started.removals.empty()) {
        // The chosen version ended before it showed that it runs (a broken update): the
        // newest of the others starts instead, and once it runs the broken one goes with
        // the rest.
        std::vector<std::string> others = started.removals;
        const std::string failed = started.version;
        started.version = others[*launcherversion::newestVersionIndex(others)];
        started.removals.clear();
        for (const std::string &name : versionDirs) {
            if (name != started.version)
                started.removals.push_back(name);
        }
        std::fprintf(stderr, "launcher: %s ended before it confirmed its start; starting %s\n", failed.c_str(),
                     started.version.c_str());
        outcome = startVersion(rootDir, started.version, command.passedOn);
    }
    if (outcome == StartOutcome::NotStarted)
        return StartFailed;  // nothing changes on disk, so the next run chooses the same
    if (outcome != StartOutcome::Confirmed) {
        // Started, but it has not shown that it runs: every version stays for a later start.
        std::fprintf(stderr, "launcher: %s did not confirm its start; no version directory is removed\n",
                     started.version.c_str());
        return Started;
    }

    try {
        removeOtherVersions(rootDir, started);
    } catch (const std::exception &exception) {
        // The start succeeded; what the clean-up leaves is removed by a later run.
        std::fprintf(stderr, "launcher: clean-up stopped: %s\n", exception.what());
    }
    return Started;
}

} // namespace bootstrap
