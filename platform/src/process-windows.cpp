/*
 * Lets a process publish the class names of its windows and lets others read them by pid.
 * setOwnWindowClasses replaces the caller's record, and windowClassesOf reads one back, both under
 * a lock file in the record directory. The start ticks stored with the names tie a record to one
 * process, since the kernel hands out pids again.
 */
#include "platform/process-windows.h"

#include "platform/processes.h"
#include "platform/state-root.h"
#include "store-file.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <unistd.h>

// "<state root>/windows/<pid>": first line the start ticks of the process, then one escaped
// class name per line.

namespace platform {

namespace {

std::string recordDir() { return detail::stateRecordDir("windows"); }

std::string recordPath(const std::string &dir, int pid)
{
    return dir + '/' + std::to_string(pid);
}

} // namespace

bool setOwnWindowClasses(const std::vector<std::string> &classNames)
{
    const std::string dir = recordDir();
    ProcessEntry self;
    const int pid = static_cast<int>(::getpid());
    if (dir.empty() || !readProcess(pid, &self))
        return false;
    detail::FileLock lock(dir + "/lock", true);
    // An empty list removes the record, and a record that was not there counts as success.
    if (classNames.empty())
        return std::remove(recordPath(dir, pid).c_str()) == 0 || errno == ENOENT;
    std::string content = std::to_string(self.startTicks) + '\n';
    for (const std::string &name : classNames)
        content += detail::escapeField(name) + '\n';
    return detail::writeFileAtomically(recordPath(dir, pid), content);
}

std::vector<std::string> windowClassesOf(int pid)
{
    std::vector<std::string> classes;
    const std::string dir = recordDir();
    ProcessEntry process;
    if (dir.empty() || pid <= 0 || !readProcess(pid, &process))
        return classes;
    std::string content;
    {
        // Held just for the read; the parsing below works on the copy.
        detail::FileLock lock(dir + "/lock", false);
        if (detail::readFile(recordPath(dir, pid), &content) != detail::ReadResult::Ok)
            return classes;
    }
    const std::vector<std::string> lines = detail::split(content, '\n');
    if (lines.empty() || lines[0] != std::to_string(process.startTicks))
        return classes;  // left by an earlier process of this id
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string name;
        // Skips the empty piece after the final newline and names that cannot be unescaped.
        if (!lines[i].empty() && detail::unescapeField(lines[i], &name))
            classes.push_back(name);
    }
    return classes;
}

} // namespace platform
