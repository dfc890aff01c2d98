#pragma once

// The leftover-process cleaner: a background worker that, every scan interval, looks for
// copies of the game's shipping program that were left behind without their main window,
// and ends them.
//
// A copy is a leftover when, in this order: its executable name is the shipping name; it is
// at least the minimum age old; its parent's executable is the bootstrap program; that
// parent was not started by the launcher (its command line lacks "BootLauncherProcessName";
// an unreadable one counts as started by the launcher); and it owns the auxiliary window
// but not the main window, or no window at all for at least the windowless age. Before each
// kill the worker waits the kill spacing and reads the creation time again, so a process
// that ended meanwhile, or a new process that took over its id, is left alone.
//
// Not a QObject: the worker is a std::thread at the lowest priority, outside Qt's event
// loop, and wakes at once from every wait when the cleaner is destroyed.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Q7CleanThread
{
public:
    // A leftover found by a scan: the process id and its creation time (100-ns units since boot).
    struct Candidate
    {
        std::uint32_t pid = 0;
        std::uint64_t createTime = 0;
    };

    // Starts the worker when all four names are given; the intervals are in seconds. A kill
    // spacing beyond a day is taken as a day.
    Q7CleanThread(const std::string &shippingExeName, const std::string &bootstrapExeName,
                  const std::string &mainWindowClass, const std::string &auxWindowClass, int minimumAgeSeconds,
                  int windowlessAgeSeconds, int scanIntervalSeconds, int killSpacingSeconds);
    // Stops the worker and waits for it: at most for the end of the current process tests.
    ~Q7CleanThread();
    Q7CleanThread(const Q7CleanThread &) = delete;
    Q7CleanThread &operator=(const Q7CleanThread &) = delete;

    // Starts the worker once; true when it runs.
    bool Start();
    // One scan and its kills.
    void ExecFunc();

    bool isRunning() const { return m_started; }
    int scanIntervalMs() const { return m_scanIntervalMs; }
    int killSpacingMs() const { return m_killSpacingMs; }

    static std::uint32_t ThreadProc(Q7CleanThread *cleaner);
    static void CollectLeftoverProcesses(const std::string &shippingExeName, const std::string &bootstrapExeName,
                                         const std::string &mainWindowClass, const std::string &auxWindowClass,
                                         int minimumAgeSeconds, int windowlessAgeSeconds, std::vector<Candidate> &out);
    static bool GetProcessCreateTime(std::uint32_t pid, std::uint64_t *createTime);
    static bool IsElapsedSince(int seconds, const std::uint64_t *createTime);
    static bool IsProcessOlderThan(std::uint32_t pid, int seconds, std::uint64_t *createTime);
    static bool IsProcessImageName(std::uint32_t pid, const std::string &name);
    static bool GetProcessCommandLine(std::uint32_t pid, std::string &commandLine);
    static bool IsStartedByLauncher(std::uint32_t pid);
    static bool IsWindowlessLeftover(std::uint32_t pid, const std::string &mainWindowClass,
                                     const std::string &auxWindowClass, int windowlessAgeSeconds,
                                     const std::uint64_t *createTime);
    static bool TerminateProcessByPID(std::uint32_t pid);
    // Whether the candidate still runs as the same process: its id now has the creation time
    // the scan saw (not ended, and not taken over by a newer process).
    static bool IsSameProcess(const Candidate &candidate);

private:
    // Waits up to ms for the stop; true when the cleaner is stopping.
    bool waitForStop(int ms);

    std::atomic<bool> m_stop{false};
    std::mutex m_stopMutex;
    std::condition_variable m_stopEvent;
    bool m_started = false;
    std::thread m_worker;
    std::string m_shippingExeName;
    std::string m_bootstrapExeName;
    std::string m_mainWindowClass;
    std::string m_auxWindowClass;
    int m_minimumAgeSeconds = 0;
    int m_windowlessAgeSeconds = 0;
    int m_scanIntervalMs = 0;
    int m_killSpacingMs = 0;
};

namespace qCommon {

// Creates the one cleaner with the game's names, 20 s minimum age, 150 s windowless age and
// a 10 s scan interval; killSpacingSeconds <= 0 means 10 s. Does nothing when one exists.
void startCheckAbnormalProcess(int killSpacingSeconds);
// Destroys the cleaner, returning once its worker has ended; nothing when there is none.
void stopCheckAbnormalProcess();
// The running cleaner, or null.
const Q7CleanThread *abnormalProcessCleaner();

} // namespace qCommon
