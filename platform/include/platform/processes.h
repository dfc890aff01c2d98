#pragma once

// Processes of the machine: a snapshot of all of them, the image path of one, ending a whole
// process tree, and starting programs with an argument list (never a command text that is
// split again). Linux: everything comes from /proc.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry
{
    int pid = 0;
    int parentPid = 0;
    // Full path of the executable (/proc/PID/exe, symbolic links resolved); empty when the
    // process may not be inspected (another user's) or has no executable (kernel threads).
    std::string imagePath;
    // File name of the executable, the way a process list shows it: the last piece of the
    // image path, else of the first command-line word, else the kernel's short name.
    std::string name;
    // Start time: clock ticks after boot (with the pid it names the process unambiguously)
    // and milliseconds since the Unix epoch.
    std::uint64_t startTicks = 0;
    std::int64_t startTimeMs = 0;
    std::vector<std::string> commandLine;
};

// Takes a snapshot of all live processes, in ascending pid order. Zombies (ended processes
// that their parent has not reaped yet) are left out: they have no executable any more.
// False, with errno in *error, when /proc cannot be read.
bool listProcesses(std::vector<ProcessEntry> *out, int *error = nullptr);

// One process of a snapshot, read again; false when it is gone (or a zombie).
bool readProcess(int pid, ProcessEntry *out);

// Full path of a process's executable; empty with errno in *error when it cannot be read
// (ESRCH: no such process, EACCES: another user's process).
std::string processImagePath(int pid, int *error = nullptr);

// Whether the process runs (a zombie does not).
bool processExists(int pid);

// Whether the process runs with administrator rights (effective user id 0).
bool isProcessElevated(int pid);

// The process and all its descendants, the process first. Empty when it does not run.
std::vector<int> processTree(int pid);

// Ends a process, and with `tree` all its descendants. force: SIGKILL, else SIGTERM (a
// request the process may answer by closing). A tree is frozen first, so that nothing in it
// can start new children while it is being ended. With force the call returns once every
// ended process is gone (or a zombie waiting for its parent), at most after timeoutMs.
// Returns false when the process did not run (*error = ESRCH) or a member could not be
// signalled or did not end in time (*error set accordingly).
bool endProcess(int pid, bool tree, bool force, int timeoutMs = 5000, int *error = nullptr);

// Shorthand: end a process and its descendants by force.
bool killProcessTree(int pid, int timeoutMs = 5000);

// Starts a program detached from the caller (own session, not a child: nobody waits for
// it). The arguments are handed over as they are, one by one. An empty workDir keeps the
// caller's directory. Returns whether the program runs; *pid gets its process id, *error
// the errno of a failed start (ENOENT, EACCES, ...). The program inherits no handle of the
// caller but `inheritedHandle`, when one is given (it keeps its number there).
bool startDetached(const std::string &program, const std::vector<std::string> &arguments,
                   const std::string &workDir = std::string(), int *pid = nullptr, int *error = nullptr,
                   int inheritedHandle = -1);

// Whether the file at `path` is a program this process may start: a regular file (not a
// link) that it may execute and that begins as a program of this system does. A file that
// is empty, not executable or a text is none.
bool isStartableProgram(const std::string &path);

// The shell's start of a program with a verb: "open" and "runas" (elevation, which is a
// plain start here, recorded and possibly declined: see elevation.h) start it detached;
// other verbs fail with EINVAL.
bool shellExecute(const std::string &verb, const std::string &program, const std::vector<std::string> &arguments,
                  const std::string &workDir = std::string(), int *pid = nullptr, int *error = nullptr,
                  int inheritedHandle = -1);

// Runs a program as a child and waits for it, at most timeoutMs (negative: no limit); a
// child still running at the limit is killed. Returns true when it ended by itself, with
// its exit code (or 128 + signal number when a signal ended it) in *exitCode.
bool runProcess(const std::string &program, const std::vector<std::string> &arguments, int timeoutMs,
                int *exitCode = nullptr, int *error = nullptr);

// The same for the program file open at `programFd` (a regular file, opened for reading):
// the child runs that very file (execveat on the descriptor), whatever its path names by
// then; `name` is its argv[0]. A script starts too: its interpreter reads it through the
// descriptor, which the child keeps open for it. The caller keeps and closes programFd.
bool runProgramFile(int programFd, const std::string &name, const std::vector<std::string> &arguments,
                    int timeoutMs, int *exitCode = nullptr, int *error = nullptr);

// A program started by spawnChild: its process id, and a descriptor (a pidfd) that becomes
// readable once it has ended; both belong to the caller until reapChild has taken them.
struct Child
{
    int pid = -1;
    int endFd = -1;
};

// Starts a program as a child without copying the caller: the child shares the caller's
// memory only until its exec (posix_spawn), so the start costs the same in a large process
// as in a small one. Standard input reads /dev/null, standard output and error are the
// caller's, no other descriptor is inherited, signals start from their defaults. Returns
// whether the program runs; *error gets the errno of a failed start (ENOENT, EACCES, ...).
bool spawnChild(const std::string &program, const std::vector<std::string> &arguments, Child *child,
                int *error = nullptr);

// Waits at most waitMs (0: not at all) for a spawned child to end. Once it has, the child is
// reaped, its descriptor closed, *exitCode set (128 + signal number when a signal ended it)
// and true returned; false while it still runs.
bool reapChild(Child *child, int waitMs, int *exitCode = nullptr);

// Ends a spawned child by force (SIGKILL); it still has to be reaped.
void killChild(const Child &child);

// The process that owns the local end of the loopback TCP connection whose ports are
// localPort (its own end) and remotePort. -1 when none is found.
int loopbackTcpOwner(unsigned short localPort, unsigned short remotePort);

} // namespace platform
