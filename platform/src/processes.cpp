/*
 * Reads process information from /proc and starts, watches and ends processes. Most queries rest
 * on readStat, which also supplies the start ticks that tell a process from a later one with the
 * same pid. The start functions prepare their arguments before forking; those that fork themselves
 * learn of a failed exec through a close-on-exec pipe. A program started detached is not a child
 * of the caller, whereas one from spawnChild must be collected with reapChild. The runProcess and
 * runProgramFile functions wait for the program themselves.
 */
#include "platform/processes.h"

#include "platform/elevation.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Reads until end of file instead of asking for the size, because files below /proc report a size
// of 0.
bool readWholeFile(const std::string &path, std::string *content)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    content->clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close may change errno, and callers should see the error of the read.
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return false;
        }
        if (n == 0)
            break;
        content->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

std::string readLink(const std::string &path, int *error)
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            if (error)
                *error = errno;
            return {};
        }
        // readlink cuts a long target without an error, so a result that fills the buffer may be
        // incomplete and is read again with twice the room.
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string baseName(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Accepts digits alone, which picks the process directories out of /proc. The range check after
// each digit stops long input before the value can overflow; "0" is refused as well.
bool parsePid(const char *text, int *pid)
{
    if (!*text)
        return false;
    long value = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
        if (value > 0x7fffffff)
            return false;
    }
    *pid = static_cast<int>(value);
    return value > 0;
}

// Boot time in seconds since the epoch (the "btime" line of /proc/stat), read once.
std::int64_t bootTimeSeconds()
{
    static const std::int64_t value = [] {
        std::ifstream stat("/proc/stat");
        std::string key;
        // Takes the first word of a line and skips the rest until "btime" comes up.
        while (stat >> key) {
            if (key == "btime") {
                std::int64_t seconds = 0;
                stat >> seconds;
                return seconds;
            }
            stat.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
        // Without a boot time, start times count from boot instead of the epoch.
        return std::int64_t(0);
    }();
    return value;
}

struct StatFields
{
    char state = '?';
    int parentPid = 0;
    std::uint64_t startTicks = 0;
    std::string comm;
};

// /proc/PID/stat: "pid (comm) state ppid ... starttime(22nd field) ...". The short name
// may hold blanks and parentheses, so the fields are counted from its last ')'.
bool readStat(int pid, StatFields *out)
{
    std::string text;
    if (!readWholeFile("/proc/" + std::to_string(pid) + "/stat", &text))
        return false;
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    out->comm = text.substr(open + 1, close - open - 1);
    std::istringstream fields(text.substr(close + 1));
    std::vector<std::string> values;
    std::string value;
    // The list begins with field 3, the state, so field n is at index n - 3: the parent is
    // values[1] and the start time, field 22, is values[19].
    while (fields >> value && values.size() < 20)
        values.push_back(value);
    if (values.size() < 20)
        return false;
    out->state = values[0].empty() ? '?' : values[0][0];
    out->parentPid = std::atoi(values[1].c_str());
    out->startTicks = std::strtoull(values[19].c_str(), nullptr, 10);
    return true;
}

// A zombie keeps its /proc entry until its parent collects it, yet here it counts as ended, as do
// the dead states X and x.
bool isEnded(char state)
{
    return state == 'Z' || state == 'X' || state == 'x';
}

std::string imagePathOf(int pid, int *error)
{
    std::string path = readLink("/proc/" + std::to_string(pid) + "/exe", error);
    // An executable replaced on disk while it runs shows as "path (deleted)".
    static const std::string deleted = " (deleted)";
    // The suffix is cut only if no file has the full name, so a program really called "x
    // (deleted)" keeps it.
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0
        && ::access(path.c_str(), F_OK) != 0)
        path.resize(path.size() - deleted.size());
    return path;
}

// The process still is the one that was seen (pids are reused) and has not ended.
bool isSameLiveProcess(int pid, std::uint64_t startTicks)
{
    StatFields stat;
    return readStat(pid, &stat) && !isEnded(stat.state) && stat.startTicks == startTicks;
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Argument vector for exec, prepared before fork (the child may not allocate).
struct ExecArguments
{
    // The pointers refer to the characters of these strings, so neither the vector nor a string
    // may change once they are taken, and a copy of the struct would still point into the
    // original.
    std::vector<std::string> storage;
    std::vector<char *> pointers;

    ExecArguments(const std::string &program, const std::vector<std::string> &arguments)
    {
        // All strings are in place before the first address is taken; a vector that grew later
        // would move them.
        storage.reserve(arguments.size() + 1);
        storage.push_back(program);
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        for (std::string &item : storage)
            pointers.push_back(&item[0]);
        // exec finds the end of the list by this null.
        pointers.push_back(nullptr);
    }
};

// In a freshly forked child: no inherited descriptor survives the exec (lock files of the
// parent's named objects among them), signals start from their defaults.
void prepareChild()
{
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    // The signal mask and ignored signals would pass through exec, so a program could otherwise
    // start with SIGTERM blocked.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::signal(sig, SIG_DFL);
}

// Gives up without a word on an error; the reader notices by getting too few bytes.
void writeAll(int fd, const void *data, std::size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Reads exactly size bytes; false at end of file.
bool readAll(int fd, void *data, std::size_t size)
{
    char *p = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error counts like the end of the file.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool isLoopbackV4(std::uint32_t rawAddress)
{
    return (ntohl(rawAddress) >> 24) == 127;
}

// One address of /proc/net/tcp(6), printed as the raw 32-bit words of the address.
bool isLoopbackAddress(const std::string &hex)
{
    // Eight hex digits are an IPv4 address and 32 an IPv6 one; other lengths are refused.
    if (hex.size() == 8)
        return isLoopbackV4(static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16)));
    if (hex.size() != 32)
        return false;
    std::uint32_t words[4];
    for (int i = 0; i < 4; ++i)
        words[i] = static_cast<std::uint32_t>(std::strtoul(hex.substr(static_cast<std::size_t>(i) * 8, 8).c_str(), nullptr, 16));
    if (words[0] != 0 || words[1] != 0)
        return false;
    if (words[2] == 0 && ntohl(words[3]) == 1)
        return true;  // ::1
    return ntohl(words[2]) == 0xffff && isLoopbackV4(words[3]);  // ::ffff:127.x.y.z
}

// Finds the row whose two ports match and whose two addresses are both loopback. Ports are printed
// in hex, so 8080 appears as 1F90.
bool findSocketInode(const char *table, unsigned short localPort, unsigned short remotePort, unsigned long *inode)
{
    std::ifstream file(table);
    std::string line;
    std::getline(file, line);  // header
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inodeText;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inodeText))
            continue;
        const std::size_t localColon = local.find(':');
        const std::size_t remoteColon = remote.find(':');
        if (localColon == std::string::npos || remoteColon == std::string::npos)
            continue;
        const unsigned long lp = std::strtoul(local.substr(localColon + 1).c_str(), nullptr, 16);
        const unsigned long rp = std::strtoul(remote.substr(remoteColon + 1).c_str(), nullptr, 16);
        if (lp != localPort || rp != remotePort)
            continue;
        if (!isLoopbackAddress(local.substr(0, localColon)) || !isLoopbackAddress(remote.substr(0, remoteColon)))
            continue;
        *inode = std::strtoul(inodeText.c_str(), nullptr, 10);
        // A connection that no longer belongs to a socket, such as one in TIME_WAIT, shows inode
        // 0, and the search goes on.
        if (*inode != 0)
            return true;
    }
    return false;
}

// A failed start is reported as one record, -1 and the errno, in a single write: the
// pipe keeps a write of up to PIPE_BUF bytes whole, so the middle process's pid can never
// land between the two numbers.
void reportStartFailure(int fd, int code)
{
    const int record[2] = {-1, code};
    writeAll(fd, record, sizeof record);
}

// Forks with a close-on-exec pipe from the child back to the parent, on which the child
// reports a start that failed (the pipe closes unwritten when the exec succeeds). Each
// side keeps only its own end in *reportFd: the write end in the child (0 returned), the
// read end in the parent (the child's pid returned). -1 with *error when the pipe or the
// fork fails.
pid_t forkWithStartReport(int *reportFd, int *error)
{
    int ends[2];
    // pipe2 sets close-on-exec as the pipe is made, so a program started by another thread at that
    // moment cannot inherit an end and keep the pipe open.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        if (error)
            *error = errno;
        return -1;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int saved = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        if (error)
            *error = saved;
        return -1;
    }
    // The parent has to drop the write end, or its read would never reach the end of the pipe.
    if (child == 0) {
        ::close(ends[0]);
        *reportFd = ends[1];
    } else {
        ::close(ends[1]);
        *reportFd = ends[0];
    }
    return child;
}

} // namespace

// Fills *out only on success. An executable link or command line that cannot be read leaves its
// part of the entry empty and does not fail the call.
bool readProcess(int pid, ProcessEntry *out)
{
    StatFields stat;
    if (pid <= 0 || !readStat(pid, &stat) || isEnded(stat.state))
        return false;
    ProcessEntry entry;
    entry.pid = pid;
    entry.parentPid = stat.parentPid;
    entry.startTicks = stat.startTicks;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    // Multiplying before dividing keeps the milliseconds: 12345 ticks at 100 per second are 123450
    // ms after boot.
    entry.startTimeMs = bootTimeSeconds() * 1000
                        + static_cast<std::int64_t>(stat.startTicks * 1000 / static_cast<std::uint64_t>(ticksPerSecond > 0 ? ticksPerSecond : 100));
    entry.imagePath = imagePathOf(pid, nullptr);
    std::string cmdline;
    if (readWholeFile("/proc/" + std::to_string(pid) + "/cmdline", &cmdline)) {
        std::size_t start = 0;
        // Arguments end in a zero byte and may be empty: "a", 0, 0, "b", 0 gives "a", "" and "b".
        // A last argument without its zero byte is taken up to the end.
        while (start < cmdline.size()) {
            std::size_t end = cmdline.find('\0', start);
            if (end == std::string::npos)
                end = cmdline.size();
            entry.commandLine.push_back(cmdline.substr(start, end - start));
            start = end + 1;
        }
    }
    // Other users' processes may hide their executable link, and kernel threads have neither link
    // nor command line, so the name falls back to the first argument and then to the short kernel
    // name.
    if (!entry.imagePath.empty())
        entry.name = baseName(entry.imagePath);
    else if (!entry.commandLine.empty() && !entry.commandLine.front().empty())
        entry.name = baseName(entry.commandLine.front());
    else
        entry.name = stat.comm;
    *out = std::move(entry);
    return true;
}

bool listProcesses(std::vector<ProcessEntry> *out, int *error)
{
    out->clear();
    DIR *dir = ::opendir("/proc");
    if (!dir) {
        if (error)
            *error = errno;
        return false;
    }
    // The pids are collected first, so the directory is closed before the slower reading of the
    // entries begins.
    std::vector<int> pids;
    while (const dirent *item = ::readdir(dir)) {
        int pid = 0;
        if (parsePid(item->d_name, &pid))
            pids.push_back(pid);
    }
    ::closedir(dir);
    std::sort(pids.begin(), pids.end());
    for (const int pid : pids) {
        ProcessEntry entry;
        if (readProcess(pid, &entry))  // a process may end while the list is read
            out->push_back(std::move(entry));
    }
    return true;
}

// An ended or unknown process gives ESRCH, other failures the errno of the link. On success *error
// is not written.
std::string processImagePath(int pid, int *error)
{
    if (pid <= 0) {
        if (error)
            *error = ESRCH;
        return {};
    }
    StatFields stat;
    if (!readStat(pid, &stat) || isEnded(stat.state)) {
        if (error)
            *error = ESRCH;
        return {};
    }
    int code = 0;
    std::string path = imagePathOf(pid, &code);
    if (path.empty() && error)
        *error = code ? code : ENOENT;
    return path;
}

bool processExists(int pid)
{
    StatFields stat;
    return pid > 0 && readStat(pid, &stat) && !isEnded(stat.state);
}

// Judges by the second number of the "Uid:" line, the effective user: "1000 0" counts as elevated,
// "0 1000" does not. An unreadable status gives false.
bool isProcessElevated(int pid)
{
    if (pid <= 0)
        return false;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 4, "Uid:") == 0) {
            std::istringstream fields(line.substr(4));
            long real = -1, effective = -1;
            fields >> real >> effective;
            return effective == 0;
        }
    }
    return false;
}

std::vector<int> processTree(int pid)
{
    std::vector<int> tree;
    std::vector<ProcessEntry> all;
    if (!processExists(pid) || !listProcesses(&all))
        return tree;
    std::multimap<int, int> children;
    for (const ProcessEntry &entry : all)
        children.emplace(entry.parentPid, entry.pid);
    tree.push_back(pid);
    // The list doubles as the queue: children are appended while it is walked, so parents come
    // before their children. An index is used because push_back may move the elements.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto range = children.equal_range(tree[i]);
        for (auto it = range.first; it != range.second; ++it)
            tree.push_back(it->second);
    }
    return tree;
}

// Without force the request is sent and the call returns without waiting; with force it polls
// until the processes are gone or the time is up. Start ticks are compared before signalling, so a
// pid reused in the meantime is left alone.
bool endProcess(int pid, bool tree, bool force, int timeoutMs, int *error)
{
    StatFields rootStat;
    if (pid <= 0 || !readStat(pid, &rootStat) || isEnded(rootStat.state)) {
        if (error)
            *error = ESRCH;
        return false;
    }
    // pid -> start ticks of every process to end.
    std::map<int, std::uint64_t> members{{pid, rootStat.startTicks}};
    int failure = 0;
    const int signal = force ? SIGKILL : SIGTERM;

    if (tree) {
        // Freeze the tree from the top down until a pass finds no new member: a stopped
        // process cannot start children, so nothing escapes the kill.
        for (int pass = 0; pass < 100; ++pass) {
            bool grew = false;
            std::vector<ProcessEntry> all;
            if (!listProcesses(&all)) {
                failure = errno;
                break;
            }
            // Repeated until nothing is added, because a child can have a lower pid than its
            // parent and so come earlier in the list.
            for (bool added = true; added;) {
                added = false;
                for (const ProcessEntry &entry : all) {
                    if (members.count(entry.pid) || !members.count(entry.parentPid))
                        continue;
                    members.emplace(entry.pid, entry.startTicks);
                    added = grew = true;
                }
            }
            for (const auto &member : members) {
                if (isSameLiveProcess(member.first, member.second))
                    ::kill(member.first, SIGSTOP);
            }
            // The first pass cannot end the loop, since its list was read before anything was
            // stopped. If the root starts a child just after that list, pass 1 finds and stops it,
            // and pass 2, finding nothing new, ends the loop.
            if (!grew && pass > 0)
                break;
        }
    }

    for (const auto &member : members) {
        if (!isSameLiveProcess(member.first, member.second))
            continue;
        // ESRCH means the process ended by itself, which is the wanted result.
        if (::kill(member.first, signal) != 0 && errno != ESRCH)
            failure = errno;
        // SIGKILL also ends a stopped process, so only the gentler SIGTERM needs the continue.
        if (tree && !force)
            ::kill(member.first, SIGCONT);  // a stopped process cannot act on the request
    }

    if (force) {
        // A negative timeout counts as 0, which still allows one check.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        for (;;) {
            bool anyLeft = false;
            for (const auto &member : members) {
                if (isSameLiveProcess(member.first, member.second)) {
                    anyLeft = true;
                    break;
                }
            }
            if (!anyLeft)
                break;
            // An earlier signalling error is kept in preference to ETIMEDOUT.
            if (Clock::now() >= deadline) {
                if (!failure)
                    failure = ETIMEDOUT;
                break;
            }
            sleepMs(5);
        }
    }
    if (error)
        *error = failure;
    return failure == 0;
}

bool killProcessTree(int pid, int timeoutMs)
{
    return endProcess(pid, true, true, timeoutMs, nullptr);
}

// Forks twice. The caller waits for the short-lived middle process, then reads the pipe to learn
// the program's pid and whether its exec worked.
bool startDetached(const std::string &program, const std::vector<std::string> &arguments, const std::string &workDir,
                   int *pid, int *error, int inheritedHandle)
{
    if (program.empty()) {
        if (error)
            *error = ENOENT;
        return false;
    }
    ExecArguments exec(program, arguments);
    int report = -1;
    const pid_t middle = forkWithStartReport(&report, error);
    if (middle < 0)
        return false;
    if (middle == 0) {
        // The middle process only starts the program in a session of its own and leaves,
        // so the program is nobody's child and is never left as a zombie.
        ::setsid();
        const pid_t child = ::fork();
        if (child < 0) {
            reportStartFailure(report, errno);
            ::_exit(1);
        }
        if (child == 0) {
            // Must come before the next step: it marks descriptors from 3 up close-on-exec, and
            // the mark is then taken off the one handle the program shall inherit.
            prepareChild();
            if (inheritedHandle >= 0 && ::fcntl(inheritedHandle, F_SETFD, 0) != 0) {
                reportStartFailure(report, errno);
                ::_exit(127);
            }
            if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) {
                reportStartFailure(report, errno);
                ::_exit(127);
            }
            ::execv(exec.pointers[0], exec.pointers.data());
            reportStartFailure(report, errno);
            ::_exit(127);
        }
        const int started = static_cast<int>(child);
        // This may reach the pipe before or after a failure record of the program, and the reader
        // below copes with both orders.
        writeAll(report, &started, sizeof started);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int started = -1;
    int code = 0;
    bool ok = false;
    // The middle process writes the pid; the program's exec writes nothing more on success
    // (the pipe closes at exec), or -1 and the errno on failure.
    if (readAll(report, &started, sizeof started)) {
        // With pid 4321 and a failed exec the pipe holds 4321, -1, 13, so both further reads
        // succeed and code becomes 13. After a good exec the pipe ends behind the pid, and the
        // first of them fails.
        if (started > 0) {
            int failedMarker = 0;
            if (readAll(report, &failedMarker, sizeof failedMarker) && readAll(report, &code, sizeof code)) {
                ok = false;
            } else {
                ok = true;
            }
        } else {
            // The failure record came first, or the second fork failed; the -1 is already read and
            // the errno follows.
            readAll(report, &code, sizeof code);
        }
    } else {
        // The middle process ended without writing anything.
        code = ECHILD;
    }
    ::close(report);
    if (pid)
        *pid = ok ? started : 0;
    if (error)
        *error = ok ? 0 : (code ? code : ECHILD);
    return ok;
}

bool isStartableProgram(const std::string &path)
{
    // A symbolic link as the last path component is refused, and O_NONBLOCK keeps the open from
    // hanging on a FIFO without a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    char head[4] = {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // A file shorter than four bytes fails here.
    const bool read = regular && ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head);
    ::close(fd);
    // AT_EACCESS tests with the effective user, as exec does; plain access would use the real one.
    if (!read || ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0)
        return false;
    // An ELF image, or a script that names its interpreter.
    return (head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') || (head[0] == '#' && head[1] == '!');
}

// An empty verb means "open"; "runas" goes to startElevated, and other verbs give EINVAL.
bool shellExecute(const std::string &verb, const std::string &program, const std::vector<std::string> &arguments,
                  const std::string &workDir, int *pid, int *error, int inheritedHandle)
{
    if (!verb.empty() && verb != "open" && verb != "runas") {
        if (error)
            *error = EINVAL;
        return false;
    }
    if (verb == "runas")
        return startElevated(program, arguments, workDir, pid, error, inheritedHandle);
    return startDetached(program, arguments, workDir, pid, error, inheritedHandle);
}

// Starts a child whose standard input is /dev/null, while output and error output stay those of
// the caller. *child is emptied first, so it holds nothing after a failure. After success
// reapChild has to collect the child and close endFd.
bool spawnChild(const std::string &program, const std::vector<std::string> &arguments, Child *child, int *error)
{
    *child = Child();
    if (program.empty()) {
        if (error)
            *error = ENOENT;
        return false;
    }
    ExecArguments exec(program, arguments);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&defaults, sig);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so errno is not consulted.
    const int failed = ::posix_spawn(&pid, exec.pointers[0], &actions, &attributes, exec.pointers.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        if (error)
            *error = failed;
        return false;
    }
    // This descriptor becomes readable when the child ends, which lets reapChild wait with a time
    // limit.
    const int endFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (endFd < 0) {
        // Without the descriptor nobody could learn of its end: it does not stay.
        const int code = errno;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (error)
            *error = code;
        return false;
    }
    ::fcntl(endFd, F_SETFD, FD_CLOEXEC);
    child->pid = static_cast<int>(pid);
    child->endFd = endFd;
    if (error)
        *error = 0;
    return true;
}

// False means there is no child or it has not ended within waitMs; *child then stays valid for
// another call. A negative waitMs counts as 0.
bool reapChild(Child *child, int waitMs, int *exitCode)
{
    if (child->pid <= 0)
        return false;
    pollfd ended{child->endFd, POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    for (;;) {
        // Worked out anew in each round, so interruptions by signals do not add to the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int ready = ::poll(&ended, 1, static_cast<int>(std::max<long long>(left, 0)));
        if (ready > 0)
            break;
        if (ready == 0 || errno != EINTR)
            return false;
    }
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(child->pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (done == 0)
        return false;
    // -1 means the status could not be collected. A child ended by a signal gives 128 plus its
    // number, so SIGKILL, number 9, gives 137.
    if (exitCode)
        *exitCode = done < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::close(child->endFd);
    *child = Child();
    return true;
}

// Signals through the descriptor, which cannot come to mean another process as a pid can. The
// child still has to be collected with reapChild.
void killChild(const Child &child)
{
    if (child.endFd >= 0)
        ::syscall(SYS_pidfd_send_signal, child.endFd, SIGKILL, nullptr, 0);
}

namespace {

// Runs the exec'd child and waits as runProcess and runProgramFile tell; `exec` runs in the
// freshly forked child after prepareChild and returns only when the exec failed.
template <typename Exec>
bool runChild(const Exec &exec, int timeoutMs, int *exitCode, int *error)
{
    int report = -1;
    const pid_t child = forkWithStartReport(&report, error);
    if (child < 0)
        return false;
    if (child == 0) {
        prepareChild();
        exec();
        const int code = errno;
        writeAll(report, &code, sizeof code);
        ::_exit(127);
    }
    int code = 0;
    // Blocks until the exec closes the pipe or the child writes its errno, so a complete number
    // here means the exec failed. The time limit starts after this.
    const bool execFailed = readAll(report, &code, sizeof code);
    ::close(report);

    int status = 0;
    bool ended = false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int pause = 1;
    for (;;) {
        // A negative timeout blocks in waitpid; otherwise the call returns at once and the loop
        // sleeps between checks.
        const pid_t done = ::waitpid(child, &status, timeoutMs < 0 ? 0 : WNOHANG);
        if (done == child) {
            ended = true;
            break;
        }
        if (done < 0 && errno != EINTR)
            break;
        if (timeoutMs >= 0 && Clock::now() >= deadline)
            break;
        if (done == 0) {
            sleepMs(pause);
            // The pauses run 1, 2, 4, 8, 16 and then 20 ms, so short programs are noticed quickly
            // and long ones cost little.
            pause = std::min(pause * 2, 20);
        }
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        // Collects the killed child so that it does not stay as a zombie.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (error)
            *error = ETIMEDOUT;
        return false;
    }
    // Tested after the wait, so the child of a failed exec has been collected too.
    if (execFailed) {
        if (error)
            *error = code;
        return false;
    }
    if (exitCode)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (error)
        *error = 0;
    return true;
}


} // namespace

bool runProcess(const std::string &program, const std::vector<std::string> &arguments, int timeoutMs, int *exitCode,
                int *error)
{
    if (program.empty()) {
        if (error)
            *error = ENOENT;
        return false;
    }
    ExecArguments exec(program, arguments);
    return runChild([&exec] { ::execv(exec.pointers[0], exec.pointers.data()); }, timeoutMs, exitCode, error);
}

// Runs the file that is open as programFd, without looking up a path; name serves merely as the
// program's first argument. The close-on-exec mark is removed in the child after prepareChild set
// it, and the caller's descriptor keeps its own flag.
bool runProgramFile(int programFd, const std::string &name, const std::vector<std::string> &arguments, int timeoutMs,
                    int *exitCode, int *error)
{
    if (programFd < 0) {
        if (error)
            *error = EBADF;
        return false;
    }
    ExecArguments exec(name, arguments);
    return runChild(
        [&exec, programFd] {
            // Kept open through the exec: a script's interpreter opens it as /dev/fd/N.
            ::fcntl(programFd, F_SETFD, 0);
            ::syscall(SYS_execveat, programFd, "", exec.pointers.data(), environ, AT_EMPTY_PATH);
        },
        timeoutMs, exitCode, error);
}

// Finds the connection's inode in the IPv4 or else the IPv6 table, then searches the processes for
// an open descriptor on it. The first holder met is returned, or -1 if none is found.
int loopbackTcpOwner(unsigned short localPort, unsigned short remotePort)
{
    unsigned long inode = 0;
    if (!findSocketInode("/proc/net/tcp", localPort, remotePort, &inode)
        && !findSocketInode("/proc/net/tcp6", localPort, remotePort, &inode))
        return -1;
    // The link of a socket descriptor reads like "socket:[12345]", with the inode in the brackets.
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return -1;
    int owner = -1;
    while (owner < 0) {
        const dirent *item = ::readdir(proc);
        if (!item)
            break;
        int pid = 0;
        if (!parsePid(item->d_name, &pid))
            continue;
        const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
        DIR *fds = ::opendir(fdDir.c_str());
        // Processes that have ended or whose descriptors may not be listed are passed over.
        if (!fds)
            continue;
        while (const dirent *fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.')
                continue;
            if (readLink(fdDir + '/' + fd->d_name, nullptr) == wanted) {
                owner = pid;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return owner;
}

} // namespace platform
