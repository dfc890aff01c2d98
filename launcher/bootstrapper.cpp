#include "bootstrapper.h"

#include "version-choice.h"

#include <platform/directory-lock.h>
#include <platform/durable-files.h>
#include <platform/processes.h>
#include <platform/program-names.h>
#include <platform/record-files.h>
#include <platform/registry.h>
#include <platform/start-channel.h>
#include <platform/version-removal.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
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
// The record of a launcher update under way (kestrun/update/update-object.h): while it is
// there, the update's own work decides what the root holds, and nothing is removed here.
const char *const kUpdateRecordFile = "launcher-update.txt";
// Where the player's record of trials lies: one key per launcher root, one value per version.
const char *const kTrialsKey = "HKEY_CURRENT_USER\\Software\\VornaCorvex\\Launcher\\Trials\\";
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
// How long a confirmed kestrun has to run, unless it ends normally before, for its start to
// count as good: only then is anything removed. A test may shorten it through the variable.
constexpr std::chrono::milliseconds kTrialPeriod{60000};
const char *const kTrialPeriodVariable = "KESTRUN_TRIAL_MS";
constexpr int kChannelPollMs = 500;
constexpr std::chrono::milliseconds kRootLockPollInterval{100};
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

// The player's record of trials for this root (see version-choice.h); a record that cannot
// be read or written changes nothing but the order of a later start.
std::string trialsKey(const std::string &rootDir)
{
    // FNV-1a of the root's path: a key name of fixed length for any path.
    std::uint64_t hash = 1469598103934665603ULL;
    for (const unsigned char ch : rootDir) {
        hash ^= ch;
        hash *= 1099511628211ULL;
    }
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return kTrialsKey + std::string(name);
}

Trials readTrials(const std::string &rootDir, const std::vector<std::string> &versionDirs)
{
    Trials trials;
    const std::string key = trialsKey(rootDir);
    for (const std::string &version : versionDirs) {
        const std::optional<std::uint32_t> value = platform::registry::dword(key, version);
        if (value && *value >= std::uint32_t(Trial::FailedOnce) && *value <= std::uint32_t(Trial::PassedOver))
            trials[version] = Trial(*value);
    }
    return trials;
}

void writeTrial(const std::string &rootDir, const std::string &version, Trial trial)
{
    const std::string key = trialsKey(rootDir);
    const bool written = trial == Trial::None
        ? (platform::registry::deleteValue(key, version) || !platform::registry::dword(key, version))
        : platform::registry::setDWord(key, version, std::uint32_t(trial));
    if (!written)
        std::fprintf(stderr, "launcher: cannot record the trial of %s\n", version.c_str());
}

enum class StartOutcome {
    Declined,     // the user declined the elevation: nothing else is tried
    NotStarted,   // the program could not be started
    Confirmed,    // it runs and said so
    Ended,        // it ended without saying so
    Unconfirmed,  // it still ran when the wait was over, without saying so
};

struct StartResult
{
    StartOutcome outcome = StartOutcome::NotStarted;
    int pid = 0;
};

// Waits until the started kestrun confirms on its channel, or ends without confirming, or
// the wait's limit passes while it still runs. The pid is looked at too: should a program
// it started hold its end of the channel, its own end still counts.
StartOutcome waitForConfirmation(platform::StartChannel &channel, int pid)
{
    const auto limit = std::chrono::steady_clock::now() + kConfirmWaitLimit;
    for (;;) {
        switch (channel.wait(kChannelPollMs)) {
        case platform::StartChannel::Event::Confirmed:
            return StartOutcome::Confirmed;
        case platform::StartChannel::Event::Closed:
            return StartOutcome::Ended;
        case platform::StartChannel::Event::EndsNormally:
            return StartOutcome::Ended;  // ended before it showed a page: no confirmation
        case platform::StartChannel::Event::Nothing:
            break;
        }
        if (pid > 0 && !platform::processExists(pid))
            return channel.wait(0) == platform::StartChannel::Event::Confirmed ? StartOutcome::Confirmed
                                                                               : StartOutcome::Ended;
        if (std::chrono::steady_clock::now() >= limit)
            return StartOutcome::Unconfirmed;
    }
}

// Starts the version's kestrun with a channel of its own and waits for its confirmation.
StartResult startVersion(const std::string &rootDir, const std::string &version, const std::vector<std::string> &arguments,
                     platform::StartChannel &channel)
{
    StartResult result;
    int error = 0;
    if (!channel.open(&error)) {
        std::fprintf(stderr, "launcher: cannot make the start channel: %s\n", std::strerror(error));
        return result;
    }
    pointAppDirOverrideAt(rootDir + '/' + version);
    ::setenv(platform::kStartChannelVariable, channel.childHandleText().c_str(), 1);
    const std::string program = programPath(rootDir, version);
    const bool started = platform::shellExecute("runas", program, arguments, std::string(), &result.pid, &error,
                                                channel.childHandle());
    ::unsetenv(platform::kStartChannelVariable);
    channel.closeChildHandle();
    if (!started) {
        std::fprintf(stderr, "launcher: cannot start %s: %s\n", program.c_str(), std::strerror(error));
        result.outcome = error == ECANCELED ? StartOutcome::Declined : StartOutcome::NotStarted;
        return result;
    }
    result.outcome = waitForConfirmation(channel, result.pid);
    return result;
}

// After a confirmation: the start is good once the kestrun has run for the trial period, or
// ended normally before; it failed when it ended otherwise (a crash, a kill) within it.
std::chrono::milliseconds trialPeriod()
{
    const char *text = std::getenv(kTrialPeriodVariable);
    if (!text || std::strlen(text) > 6)
        return kTrialPeriod;
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value <= 0)
        return kTrialPeriod;
    return std::min(kTrialPeriod, std::chrono::milliseconds(value));
}

bool passesTrial(platform::StartChannel &channel, int pid)
{
    const auto limit = std::chrono::steady_clock::now() + trialPeriod();
    while (std::chrono::steady_clock::now() < limit) {
        switch (channel.wait(kChannelPollMs)) {
        case platform::StartChannel::Event::EndsNormally:
            return true;
        case platform::StartChannel::Event::Closed:
            return false;
        case platform::StartChannel::Event::Confirmed:
        case platform::StartChannel::Event::Nothing:
            break;
        }
        if (pid > 0 && !platform::processExists(pid))
            return channel.wait(0) == platform::StartChannel::Event::EndsNormally;
    }
    return true;
}

// Whether a kestrun of the root runs, other than the process `exceptPid` (one that is ending).
bool anyLauncherRunning(const std::string &rootDir, const std::vector<std::string> &versionDirs, int exceptPid = 0)
{
    std::vector<platform::ProcessEntry> processes;
    if (!platform::listProcesses(&processes))
        return false;
    for (const platform::ProcessEntry &process : processes) {
        if (process.pid == exceptPid)
            continue;
        for (const std::string &name : versionDirs) {
            if (process.imagePath == programPath(rootDir, name))
                return true;
        }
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

// Takes the root for this run: a second bootstrapper waits until the first is done with it.
void takeRoot(platform::DirectoryLock &lock, const std::string &rootDir)
{
    int error = 0;
    bool told = false;
    while (!lock.tryLock(&error)) {
        if (error != EWOULDBLOCK && error != EAGAIN && error != EINTR) {
            std::fprintf(stderr, "launcher: cannot hold %s: %s\n", rootDir.c_str(), std::strerror(error));
            return;
        }
        if (!told)
            std::fprintf(stderr, "launcher: another launcher start is under way; waiting for it\n");
        told = true;
        std::this_thread::sleep_for(kRootLockPollInterval);
    }
}

// After a good start: the pin goes, and so do the other version directories that are the
// launcher's own, but not one that a failed trial keeps for another try or passed over; and
// what an earlier removal of the launcher's left. Nothing goes while an update is under way.
void removeOtherVersions(const std::string &rootDir, const std::string &started, const std::vector<std::string> &versionDirs,
                         const Trials &trials)
{
    struct stat st {};
    if (::lstat((rootDir + '/' + kUpdateRecordFile).c_str(), &st) == 0) {
        std::fprintf(stderr, "launcher: a launcher update is under way; nothing is removed\n");
        return;
    }
    if (::lstat((rootDir + '/' + kPinFile).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)
        && ::unlink((rootDir + '/' + kPinFile).c_str()) != 0 && errno != ENOENT)
        std::fprintf(stderr, "launcher: cannot remove %s: %s\n", kPinFile, std::strerror(errno));
    // Out of the way of the directories about to go.
    if (::chdir(rootDir.c_str()) != 0)
        std::fprintf(stderr, "launcher: cannot enter %s: %s\n", rootDir.c_str(), std::strerror(errno));
    platform::finishVersionRemovals(rootDir);
    for (const std::string &name : versionDirs) {
        if (name == started || !isRealDirectory(rootDir + '/' + name))
            continue;  // gone meanwhile: the update that brought it was undone
        if (!holdsProgram(rootDir, name)) {
            std::fprintf(stderr, "launcher: %s holds no kestrun: not the launcher's, left alone\n", name.c_str());
            continue;
        }
        if (trials.count(name) != 0) {
            std::fprintf(stderr, "launcher: %s failed a trial; it stays\n", name.c_str());
            continue;
        }
        waitWhileRunning(programPath(rootDir, name));
        int error = 0;
        if (!platform::removeVersionDirectory(rootDir, name, "bootstrapper-removing", &error))
            std::fprintf(stderr, "launcher: cannot remove all of %s: %s\n", name.c_str(), std::strerror(error));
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
    const Arguments command = parseArguments(arguments);
    platform::DirectoryLock rootLock(rootDir);
    takeRoot(rootLock, rootDir);

    const std::vector<std::string> versionDirs = versionDirectories(rootDir);
    const Pin pin = readPin(rootDir);
    const Trials trials = readTrials(rootDir, versionDirs);
    const Choice choice = chooseVersion(versionDirs, pin.content, trials);
    if (choice.pinRefused || (pin.present && !pin.content))
        std::fprintf(stderr, "launcher: %s names no version directory of %s; it goes once a version runs\n", kPinFile,
                     rootDir.c_str());
    if (choice.order.empty()) {
        std::fprintf(stderr, "launcher: %s holds no version directory\n", rootDir.c_str());
        return StartFailed;
    }

    if (command.restart)
        waitForRestartingLauncher(rootDir, versionDirs);

    const auto startable = [&rootDir](const std::string &version) {
        return platform::isStartableProgram(programPath(rootDir, version));
    };
    // A version ended because it had not confirmed in time; should no other start in its
    // place, it is started once more and left to run.
    std::optional<std::string> endedLate;
    std::vector<std::string> order = choice.order;
    for (std::size_t index = 0; index < order.size(); ++index) {
        const std::string version = order[index];
        if (!holdsProgram(rootDir, version)) {
            std::fprintf(stderr, "launcher: %s holds no kestrun; trying the next version\n", version.c_str());
            continue;
        }
        const bool lastCandidate = std::none_of(order.cbegin() + std::ptrdiff_t(index) + 1, order.cend(), startable);
        platform::StartChannel channel;
        const StartResult start = startVersion(rootDir, version, command.passedOn, channel);
        switch (start.outcome) {
        case StartOutcome::Declined:
            return StartFailed;  // nothing changes on disk, so the next run chooses the same
        case StartOutcome::Confirmed: {
            for (const std::string &other : choice.fallingBackFrom) {
                if (other != version)
                    writeTrial(rootDir, other, Trial::RetryDue);
            }
            // Others may start (and hand over to this window) while it is on trial.
            rootLock.unlock();
            const bool good = passesTrial(channel, start.pid);
            const auto recorded = trials.find(version);
            const Trial before = recorded == trials.end() ? Trial::None : recorded->second;
            if (!good) {
                std::fprintf(stderr, "launcher: %s ended abnormally soon after its confirmation; the other versions "
                             "stay\n", version.c_str());
                writeTrial(rootDir, version, afterFailedTrial(before));
                return StartFailed;
            }
            if (before != Trial::None)
                writeTrial(rootDir, version, Trial::None);
            takeRoot(rootLock, rootDir);
            Trials kept = readTrials(rootDir, versionDirs);
            kept.erase(version);
            try {
                removeOtherVersions(rootDir, version, versionDirs, kept);
            } catch (const std::exception &exception) {
                // The start succeeded; what the clean-up leaves is removed by a later run.
                std::fprintf(stderr, "launcher: clean-up stopped: %s\n", exception.what());
            }
            return Started;
        }
        case StartOutcome::Ended:
            // It said it ends, or closed its channel: it may still be on its way out, holding
            // what the next version needs (its single-instance lock). Not for good, though.
            for (const auto limit = std::chrono::steady_clock::now() + kRestartWaitLimit;
                 platform::processExists(start.pid) && std::chrono::steady_clock::now() < limit;)
                std::this_thread::sleep_for(kRestartPollInterval);
            // A kestrun that finds one of the root already running hands the start over to
            // it and ends: that is no failure of this version, and nothing is removed.
            if (anyLauncherRunning(rootDir, versionDirs, start.pid)) {
                std::fprintf(stderr, "launcher: %s handed the start over to the running launcher\n", version.c_str());
                return Started;
            }
            std::fprintf(stderr, "launcher: %s ended before it confirmed its start; trying the next version\n",
                         version.c_str());
            break;
        case StartOutcome::Unconfirmed:
            if (lastCandidate) {
                // No other version could take its place: a slow start is better than none.
                std::fprintf(stderr, "launcher: %s did not confirm its start in %lld s; it keeps running and "
                             "nothing is removed\n", version.c_str(), static_cast<long long>(kConfirmWaitLimit.count()));
                return Started;
            }
            // Left running, it would hold the single-instance lock that the next version needs.
            std::fprintf(stderr, "launcher: %s did not confirm its start in %lld s; ending it for the next version\n",
                         version.c_str(), static_cast<long long>(kConfirmWaitLimit.count()));
            platform::killProcessTree(start.pid);
            if (!endedLate) {
                endedLate = version;
                order.push_back(version);
            }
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
