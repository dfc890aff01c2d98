/*
 * Kills leftover game processes from a worker thread. ThreadProc alternates ExecFunc with a wait;
 * ExecFunc lets CollectLeftoverProcesses fill a list, then waits, checks IsSameProcess and calls
 * TerminateProcessByPID for one candidate after another. A process is identified by its id
 * together with its creation time, and times are compared in 100-ns units since boot. The
 * destructor sets m_stop and signals m_stopEvent, which cuts short either wait. The qCommon
 * functions manage a single instance through g_cleaner.
 */
#include "common/Q7CleanThread.h"

#include <platform/process-windows.h>
#include <platform/processes.h>

#include <QDebug>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char kLauncherMarker[] = "BootLauncherProcessName";
const std::int64_t kMaxKillSpacingSeconds = 24 * 60 * 60;
const std::uint64_t kTimeUnitsPerSecond = 10000000;  // 100-ns units

bool equalsIgnoringCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string baseName(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    // A path without a slash gives an empty name, which matches nothing because IsProcessImageName
    // refuses an empty name.
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

// Seconds to milliseconds without overflow; negative values count as 0.
int toMs(std::int64_t seconds, std::int64_t maxSeconds)
{
    // Clamping comes before multiplying: the one-day limit gives 86,400,000 ms, which fits an int,
    // and -5 gives 0.
    return static_cast<int>(std::clamp<std::int64_t>(seconds, 0, maxSeconds) * 1000);
}

std::uint64_t nowSinceBoot()
{
    // This clock also counts time spent suspended, so a process ages while the machine sleeps.
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * kTimeUnitsPerSecond
           + static_cast<std::uint64_t>(now.tv_nsec) / 100;
}

std::uint64_t ticksToTimeUnits(std::uint64_t ticks)
{
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    const std::uint64_t hz = perSecond > 0 ? static_cast<std::uint64_t>(perSecond) : 100;
    // Whole seconds and the remainder are converted apart to keep the products small. At 100 ticks
    // per second, 12345 ticks give 123 s and 45 ticks: 1,230,000,000 + 4,500,000 = 1,234,500,000
    // units.
    return ticks / hz * kTimeUnitsPerSecond + ticks % hz * kTimeUnitsPerSecond / hz;
}

// A plain pointer without a lock: calls that start, stop or read the cleaner must not overlap.
Q7CleanThread *g_cleaner = nullptr;

} // namespace

Q7CleanThread::Q7CleanThread(const std::string &shippingExeName, const std::string &bootstrapExeName,
                             const std::string &mainWindowClass, const std::string &auxWindowClass,
                             int minimumAgeSeconds, int windowlessAgeSeconds, int scanIntervalSeconds,
                             int killSpacingSeconds)
{
    // With a name missing no worker starts: isRunning stays false and the destructor finds nothing
    // to join.
    if (shippingExeName.empty() || bootstrapExeName.empty() || mainWindowClass.empty() || auxWindowClass.empty())
        return;
    m_shippingExeName = shippingExeName;
    m_bootstrapExeName = bootstrapExeName;
    m_mainWindowClass = mainWindowClass;
    m_auxWindowClass = auxWindowClass;
    m_minimumAgeSeconds = minimumAgeSeconds;
    m_windowlessAgeSeconds = windowlessAgeSeconds;
    m_scanIntervalMs = toMs(scanIntervalSeconds, kMaxKillSpacingSeconds);
    // The spacing comes from the operator's parameters: a huge value must not overflow.
    m_killSpacingMs = toMs(killSpacingSeconds, kMaxKillSpacingSeconds);
    // Comes last because the worker reads the names and times without a lock; they must be set
    // before it runs and stay unchanged afterwards.
    Start();
}

Q7CleanThread::~Q7CleanThread()
{
    {
        // Setting the flag under the mutex keeps it from falling between the worker's test and its
        // sleep, where the notification would be lost and the join would last the whole wait.
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stop = true;
    }
    m_stopEvent.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

bool Q7CleanThread::Start()
{
    // Assigning to a std::thread that is still joinable would terminate the program, so a second
    // call must not get past this.
    if (m_started)
        return true;
    try {
        m_worker = std::thread(&Q7CleanThread::ThreadProc, this);
    } catch (const std::system_error &error) {
        qWarning() << "Q7CleanThread cannot start:" << error.what();
        return false;
    }
    m_started = true;
    return true;
}

bool Q7CleanThread::waitForStop(int ms)
{
    std::unique_lock<std::mutex> lock(m_stopMutex);
    // The flag is tested before sleeping and after every wake-up, so a stop already set returns at
    // once and a spurious wake-up does not end the wait.
    return m_stopEvent.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

std::uint32_t Q7CleanThread::ThreadProc(Q7CleanThread *cleaner)
{
    if (!cleaner)
        return 0;
    // The lowest priority for this thread alone (on Linux a nice value is per thread).
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
    // The first scan runs at once; the interval then counts from the end of a scan and its kills,
    // not from its start.
    while (!cleaner->m_stop) {
        cleaner->ExecFunc();
        if (cleaner->waitForStop(cleaner->m_scanIntervalMs))
            break;
    }
    return 0;
}

void Q7CleanThread::ExecFunc()
{
    qInfo() << "Q7CleanThread::ExecFunc";
    std::vector<Candidate> candidates;
    CollectLeftoverProcesses(m_shippingExeName, m_bootstrapExeName, m_mainWindowClass, m_auxWindowClass,
                             m_minimumAgeSeconds, m_windowlessAgeSeconds, candidates);
    for (const Candidate &candidate : candidates) {
        // The spacing also precedes the first kill: with 10 s, three leftovers are ended about 10,
        // 20 and 30 s after the scan.
        if (m_stop || waitForStop(m_killSpacingMs))
            return;
        if (IsSameProcess(candidate))
            TerminateProcessByPID(candidate.pid);
    }
}

bool Q7CleanThread::IsSameProcess(const Candidate &candidate)
{
    std::uint64_t createTime = 0;
    // Exact equality works because both times come from the same conversion of the process's start
    // ticks.
    return GetProcessCreateTime(candidate.pid, &createTime) && createTime == candidate.createTime;
}

void Q7CleanThread::CollectLeftoverProcesses(const std::string &shippingExeName, const std::string &bootstrapExeName,
                                             const std::string &mainWindowClass, const std::string &auxWindowClass,
                                             int minimumAgeSeconds, int windowlessAgeSeconds,
                                             std::vector<Candidate> &out)
{
    if (shippingExeName.empty() || bootstrapExeName.empty() || mainWindowClass.empty())
        return;
    std::vector<platform::ProcessEntry> snapshot;
    if (!platform::listProcesses(&snapshot))
        return;
    for (const platform::ProcessEntry &entry : snapshot) {
        const auto pid = static_cast<std::uint32_t>(entry.pid);
        std::uint64_t createTime = 0;
        // The name is already in the snapshot, so this test spares the further process reads for
        // unrelated entries.
        if (!equalsIgnoringCase(entry.name, shippingExeName))
            continue;
        if (!IsProcessOlderThan(pid, minimumAgeSeconds, &createTime))
            continue;
        const auto parent = static_cast<std::uint32_t>(entry.parentPid);
        // When a parent exits, Linux gives its children another parent, so such a process usually
        // fails this test and is left alone.
        if (!IsProcessImageName(parent, bootstrapExeName) || IsStartedByLauncher(parent))
            continue;
        if (IsWindowlessLeftover(pid, mainWindowClass, auxWindowClass, windowlessAgeSeconds, &createTime))
            out.push_back({pid, createTime});
    }
}

// The output is set to 0 before reading, so a failed read leaves no stale time behind.
bool Q7CleanThread::GetProcessCreateTime(std::uint32_t pid, std::uint64_t *createTime)
{
    if (!createTime)
        return false;
    *createTime = 0;
    platform::ProcessEntry process;
    if (pid == 0 || !platform::readProcess(static_cast<int>(pid), &process))
        return false;
    *createTime = ticksToTimeUnits(process.startTicks);
    return true;
}

bool Q7CleanThread::IsElapsedSince(int seconds, const std::uint64_t *createTime)
{
    if (!createTime)
        return false;
    // The division drops fractions: an age of 19.9 s counts as 19 and does not reach a limit of
    // 20.
    const std::uint64_t elapsed = (nowSinceBoot() - *createTime) / kTimeUnitsPerSecond;
    return static_cast<std::uint32_t>(elapsed) >= static_cast<std::uint32_t>(seconds);
}

bool Q7CleanThread::IsProcessOlderThan(std::uint32_t pid, int seconds, std::uint64_t *createTime)
{
    std::uint64_t time = 0;
    if (!GetProcessCreateTime(pid, &time))
        return false;
    // Written even when the process turns out too young; the return value alone tells whether the
    // age was reached.
    if (createTime)
        *createTime = time;
    return IsElapsedSince(seconds, &time);
}

bool Q7CleanThread::IsProcessImageName(std::uint32_t pid, const std::string &name)
{
    if (pid == 0 || name.empty())
        return false;
    const std::string image = platform::processImagePath(static_cast<int>(pid));
    return !image.empty() && equalsIgnoringCase(baseName(image), name);
}

bool Q7CleanThread::GetProcessCommandLine(std::uint32_t pid, std::string &commandLine)
{
    commandLine.clear();
    platform::ProcessEntry process;
    if (pid == 0 || !platform::readProcess(static_cast<int>(pid), &process) || process.commandLine.empty())
        return false;
    for (const std::string &word : process.commandLine) {
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += word;
    }
    return true;
}

bool Q7CleanThread::IsStartedByLauncher(std::uint32_t pid)
{
    std::string commandLine;
    // Unlike the name comparisons, this search is case-sensitive, and it finds the marker anywhere
    // in the joined words.
    return !GetProcessCommandLine(pid, commandLine) || commandLine.find(kLauncherMarker) != std::string::npos;
}

bool Q7CleanThread::IsWindowlessLeftover(std::uint32_t pid, const std::string &mainWindowClass,
                                         const std::string &auxWindowClass, int windowlessAgeSeconds,
                                         const std::uint64_t *createTime)
{
    if (pid == 0 || mainWindowClass.empty())
        return false;
    bool mainFound = false;
    bool auxFound = false;
    for (const std::string &windowClass : platform::windowClassesOf(static_cast<int>(pid))) {
        if (equalsIgnoringCase(windowClass, mainWindowClass)) {
            mainFound = true;
            // The main window settles the matter. An auxiliary match is only remembered, since the
            // main window may come later in the list.
            break;
        }
        if (!auxWindowClass.empty() && equalsIgnoringCase(windowClass, auxWindowClass))
            auxFound = true;
    }
    if (mainFound)
        return false;
    if (auxFound)
        return true;
    // Windows of other classes count like none. With limits of 20 and 150 s, a process aged 60 s
    // is a leftover if it has the auxiliary window, but is otherwise kept until 150 s.
    return IsElapsedSince(windowlessAgeSeconds, createTime);
}

bool Q7CleanThread::TerminateProcessByPID(std::uint32_t pid)
{
    qInfo() << "Q7CleanThread::TerminateProcessByPID try:" << pid;
    // The launcher itself and the process that started it are never ended.
    const bool ownProcess = pid == static_cast<std::uint32_t>(::getpid()) || pid == static_cast<std::uint32_t>(::getppid());
    // Id 0 must not reach kill, which would signal the caller's whole process group.
    if (pid == 0 || ownProcess || !platform::processExists(static_cast<int>(pid))) {
        qInfo() << "Q7CleanThread::TerminateProcessByPID error:" << pid;
        return false;
    }
    // Another process's exit code cannot be chosen here; SIGKILL ends it as surely.
    const bool terminated = ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
    qInfo() << "Q7CleanThread::TerminateProcessByPID finished:" << pid << terminated;
    // True means the signal was accepted; the process may take a moment to disappear.
    return terminated;
}

namespace qCommon {

void startCheckAbnormalProcess(int killSpacingSeconds)
{
    // A second call changes nothing, not even the spacing; a new value needs a stop first.
    if (g_cleaner)
        return;
    qInfo() << "startCheckAbnormalProcess Q7CleanThread...";
    g_cleaner = new Q7CleanThread("Q7Game-Win64-Shipping.exe", "Lumivale.exe", "UnrealWindow",
                                  "Base_PowerMessageWindow", 20, 150, 10,
                                  killSpacingSeconds > 0 ? killSpacingSeconds : 10);
}

void stopCheckAbnormalProcess()
{
    if (!g_cleaner)
        return;
    qInfo() << "stopCheckAbnormalProcess Q7CleanThread...";
    // Blocks until the worker has been joined. Pointers obtained from abnormalProcessCleaner are
    // invalid afterwards.
    delete g_cleaner;
    g_cleaner = nullptr;
}

// Non-null means the object exists; isRunning tells whether its worker could be started.
const Q7CleanThread *abnormalProcessCleaner()
{
    return g_cleaner;
}

} // namespace qCommon
